#pragma once

// The set lists: named lists of pages that the user collects while reading, each
// entry one title on one page of one book with the show mode that had it on screen,
// so that a click on the entry shows the page again. SetList owns the set-list file
// (the setting `setlistfile`), holds every list in memory and keeps the two
// choosers and the set-list table supplied over the bus; it is a widget only so
// that it can own its bus names and is never shown.
//
// A set list is what a musician takes to the gig, so the file is never lost: it is
// written through the one checked saver (a new file renamed into place), and a file
// that cannot be read or understood is set aside under ".bad" with a warning before
// anything may replace it.

#include "core/SignalManager.h"
#include "core/getDataNew.h"
#include "search/MyTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace setlist {

// One entry: a title of the page and the page's record at the time of Add.
struct Entry {
    QString title;
    std::optional<QString> canonical;
    std::optional<QString> src;
    std::optional<QString> local;
    std::optional<QString> sheet;
    // An int or a text of digits, in whichever form the record or the file had it;
    // invalid for none.
    QVariant page;
    QString mode;
    QString file;

    bool operator==(const Entry &other) const = default;
};

using List = std::vector<Entry>;
// The lists by name, in the order they were read or made.
using Lists = std::vector<std::pair<QString, List>>;

struct Content {
    QString current;
    Lists lists;
};

// The file's bytes: "current", then "setlist" with one member per list; two blanks
// a level, every character outside printable ASCII as a lower-case \u escape (a
// surrogate pair beyond the BMP), null for a field without value, and no line end
// after the closing brace.
QByteArray file_bytes(const Content &content);

// The content of the file's bytes, or the reason why they are not a set-list file.
// Entries may lack members (no value) and give "page" as a number or a text; a form
// the lists cannot hold (a "setlist" that is no object, a list that is no array, an
// entry that is no object, a member that is neither text nor null, a page that is
// neither a whole number nor a text) is a reason too, so that such a file is set
// aside rather than rewritten without what it held.
struct Parsed {
    std::optional<Content> content;
    QString reason;
};
Parsed parse_file(const QByteArray &bytes);

// Where a damaged file goes: "<path>.bad", or the first of "<path>.bad.1",
// "<path>.bad.2", ... that is free.
QString set_aside_path(const QString &path);

// The entry as a set-list table row: title, canonical, file, sheet, page, src,
// local, mode; a field without value as an invalid QVariant.
my_table::Row table_row(const Entry &entry);

// The refusal text for a page that Add must not take, or nothing for a page it
// takes. The manual and the quick-start guide keep their own text.
std::optional<QString> add_refusal(const QString &file, const QString &mode,
                                   const QString &doc_file, const QString &quick_start_file);

} // namespace setlist

class SetList : public QWidget {
    Q_OBJECT
public:
    // Registers the five signals and the ten slots on the Store's bus (no bus is a
    // TracedError; a second set list on one bus is refused by the bus).
    explicit SetList(QWidget *parent = nullptr);

    // Loads the file and brings every display up to date; once, after the wiring.
    void initialize();

    // The bus's slots.
    void setlist_add(const QString &name);
    void setlist_add_select(const QString &name);
    void setlist_manage_select(const QString &name);
    void setlist_move_up();
    void setlist_move_down();
    void setlist_delete();
    void setlist_savex();
    void setlist_current_data(const QVariant &record);
    void setlist_table_cell_clicked_full(const getDataNewPtr &record, bool editing);
    void setlist_table_row_clicked_full(int row, bool editing);

    // Reads the file into memory; returns the current list name. A damaged file is
    // set aside and reported.
    QString load_setlist_file();
    // Writes the file and reports with the titles given; false when it could not be
    // written (a warning said why; the lists stay in memory).
    bool setlist_save(const QStringList &titles);
    void show_sl_by_name(const QString &name);
    void setlist_save_to_table(const QString &name, const setlist::Entry &entry);

    QStringList get_sl_names() const;
    const setlist::List *get_sl_by_name(const QString &name) const;
    const setlist::List *get_current_sl() const;
    const QString &current_setlist_name() const { return m_current; }
    // The row selected in the list on screen, if any.
    std::optional<int> selected_row() const { return m_selected_row; }
    // The resolved path of the set-list file (empty when the setting names none).
    QString file_path() const;

private:
    setlist::List *list_by_name(const QString &name);
    void send(const char16_t *signal, const QVariantList &args = {});
    void send_rows(const setlist::List *list, std::optional<int> row);
    void send_names();
    void tell_status(const QString &text);
    // The selected row of the current list, when there is one; else the status bar
    // says that the operation needs one.
    std::optional<int> row_for(const QString &operation);

    SigMan *m_bus = nullptr;
    setlist::Lists m_lists;
    QString m_current = QStringLiteral("Default");
    // The last current-page record, as the PDF handler sent it.
    std::optional<QVariant> m_current_data;
    // Only a row the user (or a move or delete) selected in the table now showing
    // the current list: every refill without a selection forgets it.
    std::optional<int> m_selected_row;
    // A damaged file that could not be set aside stays where it is, and no save may
    // replace it.
    QString m_blocked_path;
};
