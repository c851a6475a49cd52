#pragma once

#include "core/fb_db.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace fb_utils {

// The driver record of the Store ("driver"): three flags read in this order.
struct DriverFlags {
    bool mysql = false;
    bool sqlite = false;
    bool fullword = false;
};
DriverFlags driver_flags();
// Sets the driver record from a "-d" value: "sqlite" or "mysql". Any other value
// leaves the record as it was and gives false. fullword is always false.
bool set_driver(const QString &database);

// The statement text with every "%s" made "?" in an SQLite run (quoted literals
// included), unchanged otherwise.
QString fix_query(const QString &query);

// A condition for a WHERE clause and the values of its "?" placeholders, in order.
// An empty fragment is no condition at all.
struct SqlCondition {
    QString fragment;
    QVariantList params;
    bool is_empty() const { return fragment.isEmpty(); }
};
// The conditions joined with the word (" AND " or " OR "), the empty ones left out;
// every fragment is already parenthesized, so the result means what it says.
SqlCondition join_conditions(const std::vector<SqlCondition> &conditions, const QString &word);

// The offset of the first byte at or after `from` that breaks UTF-8 (an invalid
// byte, an overlong form, a surrogate, a sequence cut off at the end), or -1.
// Qt's decoder replaces such bytes silently, so the position is found here to name it.
qsizetype first_bad_utf8(const QByteArray &bytes, qsizetype from = 0);

// A file name as bytes, for a message: valid UTF-8 as it reads, every other byte and
// every control character as "\xNN" ("Caf\xe9.pdf").
QString escaped_file_name(const QByteArray &native);

// An entry that the walk below passes over although it is there: a pipe, a device
// or a socket (whoever read it would block or never end), or a name that is not
// valid UTF-8 (no path in the program could name it again). `name` is escaped for
// a message; `reason` reads after it ("is not a regular file").
struct SkippedEntry {
    QString folder;
    QString name;
    QString reason;
};
using SkipReport = std::function<void(const SkippedEntry &)>;

// A lazy walk of a folder tree: for each file, the pair (folder that holds it,
// written as the start folder joined with the subfolder names; file name). A folder
// comes before its subfolders; entries come in the file system's order. Links to
// folders are not entered; folders that cannot be read are passed over, as are
// links that lead nowhere. Each skipped entry goes to `report` as its folder is read.
class FileList {
public:
    explicit FileList(const QString &folder, SkipReport report = {});

    class iterator {
    public:
        using value_type = std::pair<QString, QString>;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(FileList *list) : m_list(list) { advance(); }
        const value_type &operator*() const { return m_current; }
        const value_type *operator->() const { return &m_current; }
        iterator &operator++()
        {
            advance();
            return *this;
        }
        bool operator==(const iterator &other) const { return m_list == other.m_list; }

    private:
        void advance();
        FileList *m_list = nullptr;
        value_type m_current;
    };

    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }
    // The next pair, or nothing when the walk is over.
    std::optional<std::pair<QString, QString>> next();

private:
    bool load_next_folder();
    void report_undecodable_names() const;
    SkipReport m_report;
    std::vector<QString> m_pending; // folders still to read, the next one last
    QString m_folder;
    QStringList m_files;
    qsizetype m_index = 0;
};

} // namespace fb_utils

// The utilities object of the process: database look-ups, search-term matching and
// the database connection of the process. The process's one is made by Services and
// held in the Store as "fb".
class FB : public QObject {
    Q_OBJECT
public:
    // Records Fullword_Available in the Store's constants, when they are there.
    FB();
    // Closes the connection, so that the Store keeps no cursor of it.
    ~FB() override;

    // ---- the database of the process
    // Takes the connection, makes the plain cursor "c" and the named-column cursor
    // "dc" on it and puts both in the Store. A connection held before is closed.
    void set_database(std::unique_ptr<DbConnection> connection);
    DbConnection *database() const { return m_db.get(); }
    // Closes the connection (an open transaction is rolled back) and empties "c"
    // and "dc" of the Store.
    void close_database();
    // Registers "my_match_c" of two arguments on an SQLite connection; the
    // application's start-up does this, the command tools do not.
    static bool register_my_match_c(DbConnection &connection);

    // ---- the foundation of the database side
    std::optional<QString> get_driver() const;
    std::optional<QString> get_source_from_src(const QString &src) const;
    std::optional<int> get_title_id_from_title(const QString &title) const;
    static fb_utils::FileList listfiles(const QString &folder, fb_utils::SkipReport report = {})
    {
        return fb_utils::FileList(folder, std::move(report));
    }

    // ---- external commands, run on the worker thread (core/fb_worker)
    // Shown mode: the output goes line by line into the Command Output tab.
    // Both return false when the runner refused the command (a database command runs).
    bool run_external_command(const QStringList &command);
    // Quiet mode: the output is collected and the bus signal `sig_finished` gets the
    // exit code and [aux_data, output, error output].
    bool run_external_command_binary(const QStringList &command, const QString &sig_finished,
                                     const QVariant &aux_data = QVariant());

    // ---- search-term matching
    fb_utils::SqlCondition get_fulltext(const QString &col, const QString &ss,
                                        bool full = true) const;
    // The verdict of the whole-word matcher; false, with a report on standard error,
    // when it fails or is missing.
    static bool my_match_c(const QString &column, const QString &value);
    // Whether the optional whole-word matcher is loaded. It is not part of this
    // distribution; set_fullword_matcher plugs one in (and records it in Const).
    static bool fullword_available();
    static void set_fullword_matcher(std::function<bool(const QString &, const QString &)> match);

    // ---- book, page and sheet look-ups (a page or sheet as a number or its text)
    std::optional<QStringList> get_srcs_by_canonical(const QString &canonical) const;
    std::optional<QList<QStringList>> get_canonicals() const;
    std::optional<QString> get_sheet_from_page(const QVariant &page, const QString &src,
                                               const QString &local) const;
    std::optional<QString> get_page_from_sheet(const QVariant &sheet, const QString &src,
                                               const QString &local) const;
    // The pages of many sheets at once, each as get_page_from_sheet gives it, in the
    // order of `sheets`: a few statements in place of one per sheet.
    struct SheetAt {
        QVariant sheet;
        QString src;
        QString local;
    };
    std::vector<std::optional<QString>>
    get_pages_from_sheets(const std::vector<SheetAt> &sheets) const;
    QStringList get_titles_from_sheet(const QVariant &sheet, const QString &src,
                                      const QString &local) const;
    QList<QPair<QString, QString>> get_table_of_contents(const QString &src,
                                                         const QString &local) const;
    std::optional<QString> get_canonical_from_file(const QString &file) const;
    std::optional<QString> get_local_from_src_canonical(const QString &src,
                                                        const QString &canonical) const;
    std::pair<std::optional<int>, std::optional<QString>>
    get_index_count_from_file(const QString &file) const;

    // The named-column cursor of the Store; throws DbError when none is open.
    static DbCursor *dc();

    // ---- tinted icons (core/fb_utils_ui.cpp, with the widgets and QtSvg)
    // The buttons whose single-colour SVG icons follow the theme, in registration
    // order. Entries are never removed or merged; a widget registered twice is
    // tinted twice.
    struct SvgEntry {
        QPointer<QObject> widget; // a QPushButton or a QLabel
        QString svg_icon;
        QSize size;
        QString group;
    };
    // The SVG at that size as a silhouette in one colour. An SVG that will not
    // render is a programming error: its ERROR-DEV line, then ExitRequest{1}.
    static QIcon colorSvgIcon(const QString &svg_path, const QSize &size, const QString &color);
    // Tinted in the latest re-tint's colour, or in the default before any.
    QIcon getColoredSvgIcon(const QString &icon, const QSize &size) const;
    // Draws nothing: the widget gets its icon at the next re-tint of its group.
    void registerSvgIcon(QWidget *widget, const QString &icon, const QSize &size,
                         const QString &group);
    void registerGroupBox(QWidget *widget);
    // Re-tints the entries of the group, or of every group when it is empty, and
    // makes the colour the latest one (also when no entry has the group).
    void updateSvgIcons(const QString &color, const QString &group = {});
    const std::vector<SvgEntry> &svgRegistry() const { return m_svgRegistry; }
    // Empty until the first re-tint.
    const QString &saveIconColor() const { return m_saveIconColor; }
    const std::vector<QPointer<QObject>> &groupBoxRegistry() const { return m_groupBoxRegistry; }

private:
    std::unique_ptr<DbConnection> m_db;
    std::vector<SvgEntry> m_svgRegistry;
    QString m_saveIconColor;
    std::vector<QPointer<QObject>> m_groupBoxRegistry;
};
