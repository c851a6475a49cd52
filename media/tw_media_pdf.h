#pragma once

#include "media/tw_media.h"

// The PDF handler: it turns a request to show a PDF into everything that belongs
// with the page on screen. It has the viewer load the document at its page, then
// fills the metadata panel, the table of contents, the audio and MIDI of the titles
// on the sheet and the search panel's Src box, and tells the set list what is on
// screen with a current-page record after every page change.
//
// Three show modes: Ft, a given PDF under a given title (the manuals, PDFs made from
// ChordPro or MIDI files); Fs, a music file chosen by its name, with what the index
// knows of its book; Fi, an indexed title at its page. Each show installs its own
// page hook, which the viewer's page announcements, the Src box and the table of
// contents then drive until the next show.
//
// A show changes nothing until the viewer has accepted the document (it announces
// the page count within the load request): a refused document leaves the panel, the
// media information and the record describing the page that is still on screen.
// A database error in a look-up is shown as one warning per request, and the request
// goes on as if the look-up had found nothing.
//
// The texts and decisions that need no bus are the plain functions of pdf_handler.

#include "core/Store.h"
#include "core/getDataNew.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

class FB;
class SigMan;

namespace pdf_handler {

// "Page: {page} of {count}", with "None" for a count not known (after a load that
// failed).
QString page_text(int page, std::optional<int> count);
// "{local} - {src}", escaped for the panel's rich text.
QString local_text(const QString &local, const QString &src);
// "Sheet/Title: {sheet}".
QString sheet_text(const QString &sheet);
// The titles joined by line ends, each escaped.
QString titles_text(const QStringList &titles);
// The Media Filename text: up to and including the last "/" on the first line, the
// rest on the second (an empty second line without a "/"); both escaped. Only "/"
// divides.
QString filename_text(const QString &file);
// The page of a row record's page text: a whole number of at least 1, blanks around
// it allowed; nothing for an empty text, "12a", "0" or "-3".
std::optional<int> whole_page(const QString &text);

} // namespace pdf_handler

class PDF : public QObject {
    Q_OBJECT
public:
    enum class Mode { None, Ft, Fs, Fi };

    // The current-page record: what is on screen, made anew for every announcement
    // and handed over by value.
    struct Data {
        // The titles on the sheet in the look-up's order; empty when the sheet holds
        // none; the single text "None" when the page has no sheet (mode Ft always).
        QStringList titles;
        // None in mode Ft, and whenever the src or the local name is missing.
        std::optional<QString> canonical;
        std::optional<QString> src;
        std::optional<QString> local;
        // A whole number as text; none when the page has no sheet.
        std::optional<QString> sheet;
        // The 1-based page; in mode Ft always 1.
        int page = 1;
        // Mode Ft: the requested file; Fs and Fi: the music file relative to
        // music_file_root.
        QString file;
        QString mode;

        bool operator==(const Data &other) const = default;

        // The record as the bus carries it: a DotDict with the eight fields in this
        // order (a missing value as None), which the record file writes field by
        // field.
        QVariant to_variant() const;
        // Back from what the bus carried: the DotDict of to_variant, or the plain map
        // that a replayed record file gives. Nothing for any other value.
        static std::optional<Data> from_variant(const QVariant &value);
    };

    // Registers the handler's names on the Store's bus, in this order: the signal
    // sig_set_src_offset_visible, then the slots slot_pdf_page_changed,
    // slot_src_offset_changed, slot_toc_cell_clicked, slot_pdf_changed, slot_showFt,
    // slot_showFs, slot_showFi. No bus is a TracedError; a second handler on one bus
    // is refused by the bus. `file_info` is the media information that all media
    // handlers share; it must outlive the handler.
    explicit PDF(FileInfo &file_info, QObject *parent = nullptr);
    ~PDF() override;
    PDF(const PDF &) = delete;
    PDF &operator=(const PDF &) = delete;

    // Mode Ft: the file (a path, or a compiled-in resource path beginning with ":",
    // which is read whole and handed over as bytes); an empty display name or title
    // counts as none.
    void showFt(const QString &file, const QString &display_name, const QString &title);
    // Mode Fs: the absolute path and the path relative to music_file_root.
    void showFs(const QString &path, const QString &relpath);
    // Mode Fi: the absolute path and a row record with file, page, canonical, local
    // and src. A page that is no whole number shows the book's first page and says
    // so in the status bar.
    void showFi(const QString &path, const getDataNewPtr &row);

    // The viewer's announcements.
    void slot_pdf_changed(int page_count);
    void pdf_page_changed(int page);
    // The Src box's choice: the index into the srcs of the book shown in mode Fs.
    void src_offset_changed(int index);
    // A click in the table of contents: the viewer moves to the sheet's page.
    void toc_cell_clicked(const QString &title, const QString &sheet);

    // What the handler holds, for its tests.
    Mode mode() const { return m_state.mode; }
    std::optional<int> page_count() const { return m_page_count; }
    const QStringList &srcs() const { return m_state.srcs; }
    const std::optional<QString> &src() const { return m_state.src; }
    const std::optional<QString> &local() const { return m_state.local; }
    const std::optional<QString> &canonical() const { return m_state.canonical; }
    int page() const { return m_state.page; }

private:
    // What a show installs; it replaces the whole of it once the viewer has accepted
    // the document.
    struct State {
        Mode mode = Mode::None;
        QString file;     // mode Ft: the file as requested
        QString alt_file; // mode Ft: its display name, empty when none
        QStringList srcs; // mode Fs: the srcs of the book, highest priority first
        std::optional<QString> src;
        std::optional<QString> local;
        std::optional<QString> canonical;
        int page = 1;
        QString relpath;
    };

    void send(const char16_t *signal, const QVariantList &args = {});
    // Runs one request. The look-ups inside it stop at the first database error;
    // the outermost request then shows one warning, after its own emissions.
    void run_request(const std::function<void()> &request);
    // A look-up of the running request: its value, or `fallback` once a database
    // error has happened in this request.
    template <class T> T look_up(const std::function<T(const FB &)> &query, T fallback);
    void lookup_failed(const QString &why);
    // Asks the viewer to load; true when it announced a page count, that is, when it
    // accepted the document. A refused one leaves the count as it was.
    bool load(const QVariant &stream, const QString &file, int page);

    void clear_meta();
    void update_meta_file(const QString &file);
    void page_changed_Ft(int page);
    void page_changed_Fs(std::optional<int> page, std::optional<QString> src);
    void page_changed_Fi(int page);
    void show_sheet_of_page(const QString &mode, const QString &local_prefix);
    void proc_sheet(const std::optional<QString> &sheet, const std::optional<QString> &src,
                    const std::optional<QString> &local, const std::optional<QString> &canonical,
                    const QString &file, int page, const QString &mode);
    void proc_setlist(const QStringList &titles, const std::optional<QString> &canonical,
                      const std::optional<QString> &src, const std::optional<QString> &local,
                      const std::optional<QString> &sheet, int page, const QString &file,
                      const QString &mode);
    void update_current_audio(const QStringList &titles);
    void update_current_midi(const QStringList &titles);

    SigMan *m_bus = nullptr;
    FileInfo &m_file_info;
    State m_state;
    std::optional<int> m_page_count;
    int m_request_depth = 0;
    std::optional<QString> m_lookup_failure;
};
