#pragma once

// The query form across the top of the Library page. It decides nothing about
// searching: every trigger (Return in a text field, Search, a duplicate choice)
// packs the whole form into one request on the bus, and the search action does the
// rest. Beside the form it carries Stop Media, Exit, the Src chooser the PDF handler
// fills for a book shown from a file, and the set-list chooser with its Add button,
// which the set list keeps in step.
//
// The panel registers five slots before it builds its widgets and four signals after
// them (the bus refuses a name twice, so the application holds one panel). It also
// sends sig_setlist_add and sig_setlist_add_select, which the set list's tab
// registers.

#include "core/SignalManager.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

class MyGroupBox;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The state of the form that a search request carries.
struct SearchForm {
    QString title, composer, lyricist, artist, album, src, canonical;
    // Which duplicates are thinned: exactly one of the four is on.
    enum class Dedup { None, Titles, Canonicals, Srcs };
    Dedup dedup = Dedup::None;
    // "Also Search Audio Title in Music": artist and album narrow the music index.
    bool join = true;
};

// The request's twelve values: the seven texts as they stand (not trimmed), one flag
// per duplicate choice, then the join flag.
QVariantList search_request_payload(const SearchForm &form);

class TW_Search_Panel : public QWidget {
    Q_OBJECT
public:
    explicit TW_Search_Panel(QWidget *parent = nullptr);

    // The form as it stands now.
    SearchForm form() const;

    QLineEdit *title() const { return m_title; }
    QLineEdit *composer() const { return m_composer; }
    QLineEdit *lyricist() const { return m_lyricist; }
    QLineEdit *artist() const { return m_artist; }
    QLineEdit *album() const { return m_album; }
    QLineEdit *src() const { return m_src; }
    QLineEdit *canonical() const { return m_canonical; }
    QCheckBox *alsoSearchCheckBox() const { return m_also_search; }
    QComboBox *src_offset() const { return m_src_offset; }
    MyGroupBox *src_group_box() const { return m_src_group_box; }
    QRadioButton *xdup_none() const { return m_xdup_none; }
    QRadioButton *xdup_titles() const { return m_xdup_titles; }
    QRadioButton *xdup_canonicals() const { return m_xdup_canonicals; }
    QRadioButton *xdup_srcs() const { return m_xdup_srcs; }
    QComboBox *setlist_add_select() const { return m_setlist_add_select; }
    QPushButton *search_button() const { return m_search; }
    QPushButton *clear_button() const { return m_clear; }
    QPushButton *stop_media_button() const { return m_stop_media; }
    QPushButton *exit_button() const { return m_exit; }
    QPushButton *add_button() const { return m_add; }

    // The bus slots' work, callable directly as well.
    void slot_update_src_offset(const QStringList &codes);
    void set_src_offset_visible(bool visible);
    void slot_setlist_update_add_select(const QStringList &names);
    void slot_setlist_select_add_select(const QString &name);
    void slot_title_focus();

    void on_return_pressed();
    void on_clear_clicked();

signals:
    void return_pressed_signal(const QString &title, const QString &composer,
                               const QString &lyricist, const QString &artist, const QString &album,
                               const QString &src, const QString &canonical, int no_dedup,
                               int titles, int canonicals, int srcs, int join);
    void stop_media_signal();
    void src_offset_changed(int index);
    // Takes its bus name only; nothing sends it.
    void add_title_to_setlist();

private:
    void register_slots();
    void register_signals();
    void build();
    QLineEdit *make_field(const QString &object_name);
    void emit_bus(const char16_t *signal_name, const QVariantList &args = {});

    SigMan *m_bus = nullptr;

    QLineEdit *m_title = nullptr;
    QLineEdit *m_composer = nullptr;
    QLineEdit *m_lyricist = nullptr;
    QLineEdit *m_artist = nullptr;
    QLineEdit *m_album = nullptr;
    QCheckBox *m_also_search = nullptr;
    QComboBox *m_src_offset = nullptr;
    MyGroupBox *m_src_group_box = nullptr;
    QButtonGroup *m_xdup_group = nullptr;
    QRadioButton *m_xdup_none = nullptr;
    QRadioButton *m_xdup_titles = nullptr;
    QRadioButton *m_xdup_canonicals = nullptr;
    QRadioButton *m_xdup_srcs = nullptr;
    QLineEdit *m_src = nullptr;
    QLineEdit *m_canonical = nullptr;
    QComboBox *m_setlist_add_select = nullptr;

    QPushButton *m_search = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_stop_media = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_add = nullptr;
};
