#include "core/fb_utils.h"

#include "core/fb_worker.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <sqlite3.h>

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

void write_err(const QStringList &lines)
{
    tw_io::print_lines(stderr, lines);
}

// The message of a look-up that catches its database error.
void report_select_error(const std::exception &e, const QString &statement,
                         const QVariantList *params = nullptr)
{
    QStringList lines{u"ERROR on SELECT, type: "_s % tw_errors::type_name(e) % u", value: "_s %
                          tw_errors::printed_text(e),
                      u"  "_s % statement};
    if (params)
        lines << u"  "_s % fb_db::params_text(*params);
    write_err(lines);
}

// The statement as the back end got it, for a report: the one the cursor holds
// when the failure came from the database, else the text we meant to send.
QString sent_statement(const std::exception &e, const QString &fallback)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e); db && !db->statement().isEmpty())
        return db->statement();
    return fallback;
}

// A page or sheet as a whole number: an integer, an integral floating value, or
// decimal text (surrounding blanks and a sign allowed). Anything else is no number:
// in SQLite an integer column compared with text would match every row.
std::optional<qint64> whole_number(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        static const QRegularExpression digits(u"^[+-]?[0-9]+$"_s);
        const QString text = v.toString().trimmed();
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A sheet compared with the stored text: a number becomes its decimal text, text
// stays as it is, so "07" and "7" stay different.
QString sheet_text(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        if (const auto n = whole_number(v))
            return QString::number(*n);
    }
    return v.toString();
}

std::function<bool(const QString &, const QString &)> &fullword_matcher()
{
    static std::function<bool(const QString &, const QString &)> matcher;
    return matcher;
}

void report_match_failure(const QString &type, const QString &message, const QString &column,
                          const QString &value)
{
    write_err({u"ERROR on my_match_c(), type: "_s % type % u", value: "_s % message,
               u"  Column: "_s % column, u"  Value: "_s % value});
}

QString sqlite_text(sqlite3_value *v)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(v)) : QString();
}

void sqlite_my_match_c(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2) {
        sqlite3_result_int(context, 0);
        return;
    }
    const QString value = sqlite_text(argv[1]);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        report_match_failure(u"TypeError"_s, u"the column value is NULL"_s, u"None"_s, value);
        sqlite3_result_int(context, 0);
        return;
    }
    sqlite3_result_int(context, FB::my_match_c(sqlite_text(argv[0]), value) ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------- fb_utils

namespace fb_utils {

DriverFlags driver_flags()
{
    const DotDictPtr record = Store().get(u"driver"_s).record();
    DriverFlags flags;
    if (!record)
        return flags;
    flags.mysql = record->entry(u"mysql"_s).truth();
    flags.sqlite = record->entry(u"sqlite"_s).truth();
    flags.fullword = record->entry(u"fullword"_s).truth();
    return flags;
}

bool set_driver(const QString &database)
{
    if (database != u"sqlite"_s && database != u"mysql"_s)
        return false;
    const bool mysql = database == u"mysql"_s;
    Store().set(u"driver"_s, Value(DotDict::from_pairs({{u"mysql"_s, Value(mysql)},
                                                        {u"sqlite"_s, Value(!mysql)},
                                                        {u"fullword"_s, Value(false)}})));
    return true;
}

QString fix_query(const QString &query)
{
    if (!driver_flags().sqlite)
        return query;
    QString out = query;
    out.replace(u"%s"_s, u"?"_s);
    return out;
}

SqlCondition join_conditions(const std::vector<SqlCondition> &conditions, const QString &word)
{
    SqlCondition out;
    QStringList parts;
    for (const SqlCondition &c : conditions) {
        if (c.is_empty())
            continue;
        parts << c.fragment;
        out.params << c.params;
    }
    if (parts.size() == 1)
        out.fragment = parts.first();
    else if (!parts.isEmpty())
        out.fragment = u"("_s % parts.join(word) % u")"_s;
    return out;
}

qsizetype first_bad_utf8(const QByteArray &bytes, qsizetype from)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = from; i < n;) {
        const unsigned char c = p[i];
        int extra = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, min = 0x80, cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, min = 0x800, cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, min = 0x10000, cp = c & 0x07u;
        } else {
            return i;
        }
        if (i + extra >= n)
            return i;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0u) != 0x80u)
                return i;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return -1;
}

QString escaped_file_name(const QByteArray &native)
{
    const auto hex = [](unsigned char byte) -> QString {
        return u"\\x"_s % QString::number(byte, 16).rightJustified(2, u'0');
    };
    QString out;
    for (qsizetype i = 0; i < native.size();) {
        const qsizetype bad = first_bad_utf8(native, i);
        const qsizetype end = bad < 0 ? native.size() : bad;
        for (const QChar c : QString::fromUtf8(native.constData() + i, end - i)) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += hex(static_cast<unsigned char>(c.unicode()));
            else
                out += c;
        }
        if (bad < 0)
            break;
        out += hex(static_cast<unsigned char>(native.at(bad)));
        i = bad + 1;
    }
    return out;
}

FileList::FileList(const QString &folder, SkipReport report) : m_report(std::move(report))
{
    m_pending.push_back(folder);
}

// Qt's listing leaves out every name that is not valid UTF-8, as it could not
// name the file again; the folder's raw listing finds them, so that the user
// learns why a file is missing.
void FileList::report_undecodable_names() const
{
    DIR *dir = ::opendir(QFile::encodeName(m_folder).constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(decode(name));
        if (decode.hasError())
            m_report({m_folder, escaped_file_name(name), u"has a name that is not valid UTF-8"_s});
    }
    ::closedir(dir);
}

bool FileList::load_next_folder()
{
    while (!m_pending.empty()) {
        m_folder = m_pending.back();
        m_pending.pop_back();
        m_files.clear();
        m_index = 0;
        const QDir dir(m_folder);
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
        QStringList subfolders;
        for (const QFileInfo &info : entries) {
            if (info.isSymLink() && info.isDir())
                continue; // a link to a folder is not entered, and is no file either
            if (info.isDir())
                subfolders << info.fileName();
            else if (info.isFile())
                m_files << info.fileName();
            else if (info.exists() && m_report)
                // A pipe would block whoever read it (the audio tag reader first), a
                // device might never end. A link that leads nowhere is no entry.
                m_report({m_folder, info.fileName(), u"is not a regular file"_s});
        }
        if (m_report && dir.exists())
            report_undecodable_names();
        const QString prefix = m_folder.endsWith(u'/') ? m_folder : m_folder % u'/';
        // The stack takes the subfolders last-first, so they are walked in listing order.
        for (qsizetype i = subfolders.size() - 1; i >= 0; --i)
            m_pending.push_back(prefix % subfolders.at(i));
        if (!m_files.isEmpty())
            return true;
    }
    return false;
}

std::optional<std::pair<QString, QString>> FileList::next()
{
    while (m_index >= m_files.size()) {
        if (!load_next_folder())
            return std::nullopt;
    }
    return std::make_pair(m_folder, m_files.at(m_index++));
}

void FileList::iterator::advance()
{
    if (!m_list)
        return;
    if (auto pair = m_list->next())
        m_current = std::move(*pair);
    else
        m_list = nullptr;
}

} // namespace fb_utils

// ---------------------------------------------------------------- FB

FB::FB()
{
    if (Const *constants = Store().constants())
        constants->set(u"Fullword_Available"_s, fullword_available());
}

FB::~FB()
{
    close_database();
}

void FB::set_database(std::unique_ptr<DbConnection> connection)
{
    close_database();
    m_db = std::move(connection);
    if (!m_db)
        return;
    Store().set_service(u"c"_s, m_db->cursor(false));
    Store().set_service(u"dc"_s, m_db->cursor(true));
}

void FB::close_database()
{
    Store().set(u"c"_s, Value());
    Store().set(u"dc"_s, Value());
    m_db.reset();
}

DbCursor *FB::dc()
{
    DbCursor *cursor = Store().service<DbCursor>(u"dc"_s);
    if (!cursor)
        throw DbError(u"no database connection is open"_s);
    return cursor;
}

bool FB::register_my_match_c(DbConnection &connection)
{
    sqlite3 *handle = connection.sqlite_handle();
    if (!handle)
        return false;
    return sqlite3_create_function_v2(handle, "my_match_c", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, &sqlite_my_match_c, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}

std::optional<QString> FB::get_driver() const
{
    const fb_utils::DriverFlags flags = fb_utils::driver_flags();
    if (flags.mysql)
        return u"mysql"_s;
    if (flags.sqlite)
        return u"sqlite"_s;
    return std::nullopt;
}

std::optional<QString> FB::get_source_from_src(const QString &src) const
{
    const Config *conf = Store().conf();
    if (!conf)
        return std::nullopt;
    const auto it = conf->src_to_source.constFind(src);
    if (it == conf->src_to_source.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<int> FB::get_title_id_from_title(const QString &title) const
{
    // MySQL compares text without regard to case; the BINARY test keeps the lookup
    // exact, as in SQLite, while the first test still uses the index on title.
    const bool mysql = fb_utils::driver_flags().mysql;
    const QString query =
        mysql
            ? u"SELECT title, title_id FROM titles_distinct WHERE title = %s AND BINARY title = BINARY %s"_s
            : u"SELECT title, title_id FROM titles_distinct WHERE title = %s"_s;
    const QVariantList params = mysql ? QVariantList{title, title} : QVariantList{title};
    const QString statement = fb_utils::fix_query(query);
    try {
        DbCursor *cursor = dc();
        cursor->execute(statement, params);
        const std::vector<DbRow> rows = cursor->fetchall();
        if (rows.size() == 1)
            return rows.front().value(u"title_id"_s).toInt();
        if (rows.empty())
            return std::nullopt;
        QStringList lines{u"ERROR: expected 1 row from titles_distinct, got "_s %
                              QString::number(rows.size()),
                          u"   '"_s % title % u"'"_s};
        for (const DbRow &row : rows)
            lines << u"title: '"_s % row.value(u"title"_s).toString() % u"', id: '"_s %
                         row.value(u"title_id"_s).toString() % u"'"_s;
        write_err(lines);
        return std::nullopt;
    } catch (const std::exception &e) {
        report_select_error(e, sent_statement(e, statement), &params);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- search terms

bool FB::fullword_available()
{
    return static_cast<bool>(fullword_matcher());
}

void FB::set_fullword_matcher(std::function<bool(const QString &, const QString &)> match)
{
    fullword_matcher() = std::move(match);
    if (Const *constants = Store().constants())
        constants->set(u"Fullword_Available"_s, fullword_available());
}

bool FB::my_match_c(const QString &column, const QString &value)
{
    try {
        const auto &match = fullword_matcher();
        if (!match)
            throw TracedError(u"the whole-word matcher 'fullword' is not available"_s);
        return match(column, value);
    } catch (const std::exception &e) {
        report_match_failure(tw_errors::type_name(e), tw_errors::printed_text(e), column, value);
        return false;
    }
}

fb_utils::SqlCondition FB::get_fulltext(const QString &col, const QString &ss, bool full) const
{
    const bool matcher_mode = full && fullword_available();
    const QString term = ss.trimmed();
    // A blank field restricts nothing; an empty fragment tells the caller to leave it out.
    if (term.isEmpty())
        return {};

    const bool quoted = (term.startsWith(u'\'') && term.endsWith(u'\'')) ||
                        (term.startsWith(u'"') && term.endsWith(u'"'));
    if (quoted) {
        const QString inner = term.size() >= 2 ? term.mid(1, term.size() - 2) : QString();
        return {u"("_s % col % u" = ? COLLATE NOCASE)"_s, {inner}};
    }

    if (matcher_mode)
        return {u"(my_match_c( "_s % col % u", ? ))"_s, {term}};

    static const QRegularExpression blanks(u"\\s+"_s);
    const QStringList words = term.split(blanks, Qt::SkipEmptyParts);
    QStringList groups;
    QVariantList params;
    for (const QString &word : words) {
        groups << u"("_s % col % u" = ? COLLATE NOCASE OR "_s % col % u" LIKE ? OR "_s % col %
                      u" LIKE ? OR "_s % col % u" LIKE ?)"_s;
        params << word << QString(u"% "_s % word) << QString(word % u" %"_s)
               << QString(u"% "_s % word % u" %"_s);
    }
    return {u"("_s % groups.join(u" AND "_s) % u")"_s, params};
}

// ---------------------------------------------------------------- look-ups

std::optional<QStringList> FB::get_srcs_by_canonical(const QString &canonical) const
{
    // Priorities are stored as text and compared as numbers; "+ 0" does that on
    // both back ends.
    const QString statement =
        fb_utils::fix_query(u"SELECT local2canonical.src FROM local2canonical "
                            "JOIN src_priority ON src_priority.src = local2canonical.src "
                            "WHERE local2canonical.canonical = %s "
                            "ORDER BY src_priority.priority + 0, local2canonical.local"_s);
    try {
        DbCursor *cursor = dc();
        cursor->execute(statement, {canonical});
        QStringList srcs;
        for (const DbRow &row : cursor->fetchall())
            srcs << row.value(0).toString();
        return srcs;
    } catch (const std::exception &e) {
        report_select_error(e, sent_statement(e, statement));
        return std::nullopt;
    }
}

std::optional<QList<QStringList>> FB::get_canonicals() const
{
    const QString statement = u"SELECT canonical FROM canonicals ORDER BY canonical"_s;
    try {
        DbCursor *cursor = dc();
        cursor->execute(statement);
        QList<QStringList> rows;
        for (const DbRow &row : cursor->fetchall())
            rows << QStringList{row.value(u"canonical"_s).toString()};
        return rows;
    } catch (const std::exception &e) {
        report_select_error(e, sent_statement(e, statement));
        return std::nullopt;
    }
}

namespace {

// A sheet turned into its page (`direction` 1) or a page into its sheet (-1): the
// number moved by the offset of the book's range that holds it. Of the ranges whose
// start (`start`: "sheet_start" for a sheet, "sheet_start + sheet_offset" for a
// page) is at or below the number, the one listed last holds it. Nothing for a value
// that is no whole number or that no range holds.
std::optional<QString> moved_by_offset(DbCursor *cursor, const QVariant &value,
                                       const QString &start, int direction, const QString &src,
                                       const QString &local)
{
    const std::optional<qint64> number = whole_number(value);
    if (!number)
        return std::nullopt;
    cursor->execute(fb_utils::fix_query(u"SELECT sheet_offset FROM sheet_offsets WHERE "_s % start %
                                        u" <= %s AND src = %s AND local = %s "
                                        "ORDER BY offset_id DESC LIMIT 1"_s),
                    {*number, src, local});
    const std::optional<DbRow> row = cursor->fetchone();
    if (!row)
        return std::nullopt;
    return QString::number(*number + direction * row->value(u"sheet_offset"_s).toLongLong());
}

} // namespace

std::optional<QString> FB::get_page_from_sheet(const QVariant &sheet, const QString &src,
                                               const QString &local) const
{
    return moved_by_offset(dc(), sheet, u"sheet_start"_s, 1, src, local);
}

std::vector<std::optional<QString>>
FB::get_pages_from_sheets(const std::vector<SheetAt> &sheets) const
{
    std::vector<std::optional<QString>> pages(sheets.size());
    std::vector<std::pair<size_t, qint64>> numbered;
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (const std::optional<qint64> number = whole_number(sheets[i].sheet))
            numbered.emplace_back(i, *number);
    }
    // Each sheet's look-up is that of get_page_from_sheet: of the book's ranges that
    // start at or below the sheet, the one of the greatest offset_id (the table
    // builder numbers a source's ranges one by one); a range whose offset is null
    // moves by 0, and no range leaves the page empty. On MySQL one join of a derived
    // table of the sheets (its values compare as that statement's parameters do)
    // gives every such range, tagged with the sheet's place, and the last of them
    // is picked here; the statement is planned once, not once per sheet. SQLite,
    // whose planner walks the whole table for a derived table, runs one scalar
    // subquery of the statement per sheet.
    const bool mysql = fb_utils::driver_flags().mysql;
    constexpr size_t batch = 64;
    DbCursor *cursor = dc();
    for (size_t first = 0; first < numbered.size(); first += batch) {
        const size_t last = std::min(numbered.size(), first + batch);
        QStringList parts;
        QVariantList params;
        for (size_t k = first; k < last; ++k) {
            const SheetAt &at = sheets[numbered[k].first];
            // The place is written in (a number of ours); MySQL's prepared statements
            // give a selected parameter no type that the driver can fetch.
            const QString place = QString::number(k);
            if (mysql)
                parts << u"SELECT "_s % place % u" AS place, %s AS sheet, %s AS src, %s AS local"_s;
            else
                parts << u"SELECT "_s % place %
                             u" AS place, (SELECT COALESCE(sheet_offset, 0) FROM sheet_offsets "
                             "WHERE sheet_start <= %s AND src = %s AND local = %s "
                             "ORDER BY offset_id DESC LIMIT 1) AS sheet_offset"_s;
            params << numbered[k].second << at.src << at.local;
        }
        const QString tagged = parts.join(u" UNION ALL "_s);
        if (!mysql) {
            cursor->execute(fb_utils::fix_query(tagged), params);
            for (const DbRow &row : cursor->fetchall()) {
                const QVariant offset = row.value(u"sheet_offset"_s);
                const qint64 k = row.value(u"place"_s).toLongLong();
                if (offset.isNull() || k < qint64(first) || k >= qint64(last))
                    continue;
                pages[numbered[size_t(k)].first] =
                    QString::number(numbered[size_t(k)].second + offset.toLongLong());
            }
            continue;
        }
        cursor->execute(
            fb_utils::fix_query(u"SELECT sheets.place AS place, sheet_offsets.sheet_offset AS "
                                "sheet_offset, sheet_offsets.offset_id AS offset_id FROM ("_s %
                                tagged %
                                u") AS sheets INNER JOIN sheet_offsets "
                                "ON sheet_offsets.src = sheets.src "
                                "AND sheet_offsets.local = sheets.local "
                                "AND sheet_offsets.sheet_start <= sheets.sheet"_s),
            params);
        // Per place, the range of the greatest offset_id (a null one ranks lowest).
        std::vector<std::optional<std::pair<QVariant, QVariant>>> best(last - first);
        for (const DbRow &row : cursor->fetchall()) {
            const qint64 k = row.value(u"place"_s).toLongLong();
            if (k < qint64(first) || k >= qint64(last))
                continue;
            const QVariant id = row.value(u"offset_id"_s);
            auto &slot = best[size_t(k) - first];
            if (!slot || (!id.isNull() &&
                          (slot->first.isNull() || id.toLongLong() > slot->first.toLongLong())))
                slot = std::pair{id, row.value(u"sheet_offset"_s)};
        }
        for (size_t k = first; k < last; ++k) {
            if (const auto &slot = best[k - first])
                pages[numbered[k].first] =
                    QString::number(numbered[k].second + slot->second.toLongLong());
        }
    }
    return pages;
}

std::optional<QString> FB::get_sheet_from_page(const QVariant &page, const QString &src,
                                               const QString &local) const
{
    return moved_by_offset(dc(), page, u"sheet_start + sheet_offset"_s, -1, src, local);
}

QStringList FB::get_titles_from_sheet(const QVariant &sheet, const QString &src,
                                      const QString &local) const
{
    DbCursor *cursor = dc();
    cursor->execute(fb_utils::fix_query(u"SELECT titles_distinct.title AS title "
                                        "FROM titles_distinct JOIN titles "
                                        "ON titles.title_id = titles_distinct.title_id "
                                        "WHERE titles.sheet = %s AND titles.src = %s "
                                        "AND titles.local = %s "
                                        "ORDER BY titles_distinct.title"_s),
                    {sheet_text(sheet), src, local});
    QStringList titles;
    for (const DbRow &row : cursor->fetchall())
        titles << row.value(u"title"_s).toString();
    return titles;
}

QList<QPair<QString, QString>> FB::get_table_of_contents(const QString &src,
                                                         const QString &local) const
{
    DbCursor *cursor = dc();
    cursor->execute(fb_utils::fix_query(u"SELECT titles_distinct.title AS title, "
                                        "titles.sheet AS sheet "
                                        "FROM titles_distinct JOIN titles "
                                        "ON titles.title_id = titles_distinct.title_id "
                                        "WHERE titles.src = %s AND titles.local = %s "
                                        "ORDER BY titles_distinct.title"_s),
                    {src, local});
    QList<QPair<QString, QString>> contents;
    for (const DbRow &row : cursor->fetchall())
        contents.append({row.value(u"title"_s).toString(), row.value(u"sheet"_s).toString()});
    return contents;
}

std::optional<QString> FB::get_canonical_from_file(const QString &file) const
{
    DbCursor *cursor = dc();
    cursor->execute(
        fb_utils::fix_query(u"SELECT canonical FROM canonical2file WHERE file = %s LIMIT 1"_s),
        {file});
    const std::optional<DbRow> row = cursor->fetchone();
    if (!row)
        return std::nullopt;
    return row->value(u"canonical"_s).toString();
}

std::optional<QString> FB::get_local_from_src_canonical(const QString &src,
                                                        const QString &canonical) const
{
    DbCursor *cursor = dc();
    cursor->execute(fb_utils::fix_query(u"SELECT local FROM local2canonical "
                                        "WHERE src = %s AND canonical = %s LIMIT 1"_s),
                    {src, canonical});
    const std::optional<DbRow> row = cursor->fetchone();
    if (!row)
        return std::nullopt;
    return row->value(u"local"_s).toString();
}

std::pair<std::optional<int>, std::optional<QString>>
FB::get_index_count_from_file(const QString &file) const
{
    // Equal counts go to the src code that sorts first, so the badge does not change
    // from one start to the next.
    DbCursor *cursor = dc();
    cursor->execute(
        fb_utils::fix_query(u"SELECT COUNT(*) AS cnt, titles.src AS src FROM canonical2file "
                            "JOIN local2canonical ON local2canonical.canonical = "
                            "canonical2file.canonical "
                            "JOIN titles ON titles.src = local2canonical.src "
                            "AND titles.local = local2canonical.local "
                            "JOIN titles_distinct ON titles_distinct.title_id = titles.title_id "
                            "WHERE canonical2file.file = %s "
                            "GROUP BY titles.src ORDER BY cnt DESC, titles.src LIMIT 1"_s),
        {file});
    const std::optional<DbRow> row = cursor->fetchone();
    if (!row)
        return {std::nullopt, std::nullopt};
    return {row->value(u"cnt"_s).toInt(), row->value(u"src"_s).toString()};
}

bool FB::run_external_command(const QStringList &command)
{
    return fb_worker::run_external_command(command);
}

bool FB::run_external_command_binary(const QStringList &command, const QString &sig_finished,
                                     const QVariant &aux_data)
{
    return fb_worker::run_external_command_binary(command, sig_finished, aux_data);
}
