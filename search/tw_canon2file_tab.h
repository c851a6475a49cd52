#pragma once

// The canonical-to-file editor, the content of the main tab "Edit Canonical->File":
// it pairs the database's canonical book names with PDF files below chosen folders
// of the music library and keeps the pairs in the user's editable map file (the
// setting c2f_editable_map). Three tables side by side: every canonical name, the
// candidate PDF files and the links the map holds. The database learns the map
// only when the table builder rebuilds its canonical-to-file table; the editor
// never touches that table.
//
// The links are the user's work, so they are never dropped unasked: Load Tables,
// and the application's close and quit (through confirm_discard), ask first while
// links are unsaved. The map is written through the one checked saver; its ".bak"
// keeps the map as it was before the first save of this run, so a second save
// cannot replace the only copy of the old map with the new one.

#include "search/MyTable.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class SigMan;

namespace tw_canon2file {

// One line of the map file: a canonical name and a file path relative to the
// music root.
struct Link {
    QString canonical;
    QString file;
    bool operator==(const Link &other) const = default;
};

// What a map file's text gives: its pairs, ordered by file path (equal paths keep
// their order in the file), and the numbers (from 1) of the lines that are not one
// pair, which are left out. Blank lines are neither.
struct ParsedMap {
    QList<Link> links;
    QList<int> skipped_lines;
};
ParsedMap parse_map(const QString &text);

// The map file's bytes: one "name | path" line per link, in the given order, each
// ended by a line end.
QByteArray map_bytes(const QList<Link> &links);

// Ordering by code points (not UTF-16 units), so that characters beyond U+FFFF
// sort after U+E000..U+FFFF as they do in every other code-point sort.
bool code_point_less(const QString &left, const QString &right);

// The PDF files the editor offers: every regular file (or link to one) whose name
// ends in ".pdf" in any letter case and has something before it, at any depth
// below each folder (relative to the root), hidden ones too, without following
// links to folders; as paths relative to the root with "/" separators, in code-point
// order, duplicates kept. Folders that are missing, unreadable, or lead out of the
// root add nothing; so does everything when the root is empty. A path that holds
// "|" or begins or ends with white space could not survive the map's line format,
// so it is not offered.
QStringList find_pdfs(const QString &root, const QStringList &folders);

} // namespace tw_canon2file

// The editor's tables: each registers its click signal and then its data slot on the
// Store's bus while it is made, and its data slot replaces all its rows. Single
// selection of whole rows; sorting from the first header click.
class CanonTable : public MyTable {
    Q_OBJECT
protected:
    // `signal` is emitted with the clicked row's record when `emits` is set.
    CanonTable(const QStringList &labels, const QList<double> &ratios, const char16_t *signal,
               const char16_t *data_slot, bool emits, QWidget *parent);

private:
    void on_cell_clicked(int row);

    SigMan *m_bus = nullptr;
    QString m_signal;
};

// "Canonical Name": a click sends the record (field "canonical").
class CanonNameTable : public CanonTable {
    Q_OBJECT
public:
    explicit CanonNameTable(QWidget *parent = nullptr);
};

// "File Name": a click sends the record (field "file").
class CanonFileTable : public CanonTable {
    Q_OBJECT
public:
    explicit CanonFileTable(QWidget *parent = nullptr);
};

// "Linked Canonical Name", "Linked File Name": a click only selects.
class CanonLinkTable : public CanonTable {
    Q_OBJECT
public:
    explicit CanonLinkTable(QWidget *parent = nullptr);
};

class Canon2FileTab : public QWidget {
    Q_OBJECT
public:
    // Registers its two bus slots, then builds its layout with the three tables
    // (which register theirs); the bus refuses a second editor.
    explicit Canon2FileTab(QWidget *parent = nullptr);

    // True while the link table holds a Link or a Clear One Link that no save has
    // written.
    bool dirty() const { return m_dirty; }
    // The map file of the latest Load Tables, which Save writes; empty before it.
    const QString &canon2file_path() const { return m_canon2file_path; }

    // For the application's close and quit: true when nothing is unsaved, or when
    // the user agrees to lose the unsaved links (they count as given up then);
    // false when the user keeps them.
    bool confirm_discard();

    CanonNameTable *name_table() const { return m_name_table; }
    CanonFileTable *file_table() const { return m_file_table; }
    CanonLinkTable *link_table() const { return m_link_table; }
    QLineEdit *canon_find() const { return m_canon_find; }
    QLineEdit *file_find() const { return m_file_find; }
    QPushButton *load_button() const { return m_load; }
    QPushButton *link_button() const { return m_link; }
    QPushButton *clear_button() const { return m_clear; }
    QPushButton *save_button() const { return m_save; }

    // The buttons', boxes' and bus slots' work.
    void my_load_clicked();
    void my_link_clicked();
    void my_clear_clicked();
    void my_save_clicked();
    void my_canon_text_changed(const QString &text);
    void my_canon_return_pressed();
    void my_file_text_changed(const QString &text);
    void my_file_return_pressed();
    void slot_canon_name_table_cell_clicked(const QVariant &record);
    void slot_canon_file_table_cell_clicked(const QVariant &record);

private:
    void load_canonNameTable();
    void load_canonFileTable();
    void load_canonLinkTable();
    // The map file that the setting names now.
    QString resolved_map_path() const;

    // The first model row whose cell in the column is exactly the text; none for an
    // empty text.
    static std::optional<int> findText(const MyTable &table, const QString &text, int column);
    // The find of one box: from the first row after a change of the text, from the
    // box's position after a Return.
    void selectText(MyTable &table, const QString &text, std::optional<int> &position,
                    bool from_start);
    void selectTextLinkTable(const QString &text, bool canonical_column);
    // Selects the row of the model where the table shows it, scrolled to the centre.
    static void select_model_row(MyTable &table, int model_row);
    static std::optional<int> selected_model_row(const MyTable &table);
    QList<tw_canon2file::Link> links() const;

    bool m_dirty = false;
    std::optional<int> m_canon_position;
    std::optional<int> m_file_position;
    QString m_canon2file_path;
    // The map paths saved in this run: their ".bak" already holds the map from
    // before the first of those saves.
    QSet<QString> m_saved_paths;

    SigMan *m_bus = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_link = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    QLineEdit *m_canon_find = nullptr;
    QLineEdit *m_file_find = nullptr;
    CanonNameTable *m_name_table = nullptr;
    CanonFileTable *m_file_table = nullptr;
    CanonLinkTable *m_link_table = nullptr;
};
