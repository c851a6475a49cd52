/*
 * Builds the song tables from the Music-Index book files and the YouTube index. BookSax streams
 * each book's JSON into a BookFile, and walk_books() hands the books one at a time to
 * build_titles_distinct() and build_titles(). The first numbers the titles and must have filled
 * titles_distinct before the other two steps run, because their TitleIds reads the ids from that
 * table. Each step drops and recreates its tables, inserts the rows, adds the secondary indexes
 * and commits last. The two book steps try FastInsert for each row and fall back on BuildRun's
 * execute().
 */
#include "index/bt_title_tables.h"

#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "index/bt_step.h"
#include "index/build_tables.h"
#include "index/fb_music_index.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace build_tables {

namespace {

// The size is passed along, so a text with a zero byte inside isn't cut there.
QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// For messages only. Rows take value_or_null() instead, so that a missing title never enters a
// table as the word None.
QString shown(const std::optional<std::string> &text)
{
    return text ? qs(*text) : u"None"_s;
}
// A missing text becomes an invalid QVariant while an empty one stays an empty string, so the two
// remain distinct on the way to the database.
QVariant value_or_null(const std::optional<std::string> &text)
{
    return text ? QVariant(qs(*text)) : QVariant();
}
QVariant value_or_null(std::optional<int> number)
{
    return number ? QVariant(*number) : QVariant();
}

// The SAX reader of one book file: "local" of the root object and the members of
// each object of "contents" that the steps read; everything else passes by.
class BookSax : public nlohmann::json_sax<json> {
public:
    BookFile book;

    // Each scalar reaches value() as text, or as nothing for null. A "line" of 12 and one of "12"
    // therefore give the same member, and a real keeps the spelling it has in the file.
    bool null() override { return value(std::nullopt); }
    bool boolean(bool v) override { return value(std::string(v ? "true" : "false")); }
    bool number_integer(number_integer_t v) override { return value(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(std::to_string(v)); }
    bool number_float(number_float_t, const string_t &text) override { return value(text); }
    bool string(string_t &v) override { return value(std::move(v)); }
    bool binary(binary_t &) override { return value(std::nullopt); }
    // m_depth counts the open objects and arrays. In {"local": "x", "contents": [{"title": "y"}]}
    // the root is at depth 1, the list at 2 and each entry at 3; the tests in this class rest on
    // these numbers.
    bool start_object(std::size_t) override
    {
        enter();
        if (m_depth == 1)
            m_root_object = true;
        // emplace_back() may move the earlier items, but m_item is set anew at that moment and the
        // vector doesn't grow again until the next entry opens, so the pointer holds while its
        // entry is read.
        if (m_depth == 3 && m_in_contents)
            m_item = &book.items.emplace_back();
        return true;
    }
    bool end_object() override
    {
        // The test comes before leave(), while m_depth is still that of the closing object. An
        // object nested in an entry closes at depth 4 and leaves m_item in place.
        if (m_depth == 3)
            m_item = nullptr;
        return leave();
    }
    bool start_array(std::size_t) override
    {
        enter();
        // m_keys[1] is the latest key of the root object, so only a list directly under the root's
        // "contents" counts. A "contents" further down opens at a greater depth.
        if (m_depth == 2 && m_keys[1] == "contents")
            m_in_contents = true;
        return true;
    }
    bool end_array() override
    {
        if (m_depth == 2)
            m_in_contents = false;
        return leave();
    }
    bool key(string_t &k) override
    {
        // value() and start_array() consult only slots 1 and 3. Every key deeper than that lands
        // in slot 4, which keeps the index within the array however far the file nests.
        m_keys[static_cast<size_t>(std::min(m_depth, max_depth))] = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &e) override
    {
        // The message is kept for read_book_file(), which puts it into its own error; returning
        // false ends the parse.
        m_error = e.what();
        return false;
    }
    bool root_object() const { return m_root_object; }
    const std::string &error() const { return m_error; }

private:
    static constexpr int max_depth = 4;
    void enter() { ++m_depth; }
    bool leave()
    {
        --m_depth;
        return true;
    }
    // Stores a scalar if its depth and latest key name a wanted member, and drops it otherwise.
    // The strings of "composer": ["A", "B"] arrive at depth 4, so that composer stays nothing.
    // When a member is given twice, the later value wins. A null "local" becomes an empty string.
    bool value(std::optional<std::string> v)
    {
        if (m_depth == 1 && m_keys[1] == "local") {
            book.local = v.value_or(std::string());
        } else if (m_depth == 3 && m_item) {
            const std::string &k = m_keys[3];
            if (k == "title")
                m_item->title = std::move(v);
            else if (k == "sheet")
                m_item->sheet = std::move(v);
            else if (k == "file")
                m_item->file = std::move(v);
            else if (k == "line")
                m_item->line = std::move(v);
            else if (k == "composer")
                m_item->composer = std::move(v);
            else if (k == "lyricist")
                m_item->lyricist = std::move(v);
        }
        // True also for a value that was dropped: false would abort the parse of the whole file.
        return true;
    }

    int m_depth = 0;
    bool m_in_contents = false;
    bool m_root_object = false;
    BookItem *m_item = nullptr;
    std::string m_keys[max_depth + 1];
    std::string m_error;
};

// Every book file of every src code, in the order of the Music-Index listing.
template <typename BookFunction> void walk_books(BookFunction &&on_book)
{
    FbMusicIndex &index = music_index();
    index.traverse_sources([&](const QString &src) {
        // The parsed book is a temporary that lives only for the call of on_book. A step may move
        // texts out of it, as build_titles_distinct() does, but must not keep pointers into it.
        index.get_music_index_files_by_src(src, [&](const QString &path, const QString &name) {
            on_book(src, name, read_book_file(path));
        });
    });
}

// An insert prepared once on the SQLite handle of the run's connection: the hot
// inserts of a full build bind their UTF-8 texts straight from the book files
// rather than through QVariant and UTF-16. A row that SQLite refuses is sent again
// through execute(), which reports and counts it like every other statement. On
// MySQL it is inactive and the steps use execute() alone.
class FastInsert {
public:
    FastInsert(BuildRun &run, const QString &statement)
    {
        // Preparing resolves table and column names, so the table must already exist when a
        // FastInsert is constructed. A statement that SQLite won't prepare raises nothing here:
        // the object is just inactive, and its rows take the execute() path.
        sqlite3 *db = run.mysql() ? nullptr : run.connection()->sqlite_handle();
        const QByteArray utf8 = statement.toUtf8();
        if (db && sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt,
                                     nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    // Finalizing a null statement does nothing, so an inactive object needs no test.
    ~FastInsert() { sqlite3_finalize(m_stmt); }
    FastInsert(const FastInsert &) = delete;
    FastInsert &operator=(const FastInsert &) = delete;

    bool active() const { return m_stmt != nullptr; }
    // The bound bytes must live until run().
    void text(int pos, const char *data, size_t size)
    {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes. Positions
        // count from 1.
        sqlite3_bind_text(m_stmt, pos, data, static_cast<int>(size), SQLITE_STATIC);
    }
    void text(int pos, const std::optional<std::string> &v)
    {
        if (v)
            text(pos, v->data(), v->size());
        else
            sqlite3_bind_null(m_stmt, pos);
    }
    void text(int pos, const QByteArray &v) { text(pos, v.constData(), size_t(v.size())); }
    void integer(int pos, std::optional<int> v)
    {
        if (v)
            sqlite3_bind_int64(m_stmt, pos, *v);
        else
            sqlite3_bind_null(m_stmt, pos);
    }
    bool run()
    {
        // The result is taken from the step itself. The reset must come before the next row can be
        // bound, and since bindings outlast a reset, they are cleared so that no pointer to this
        // row's bytes stays behind. False means that the row wasn't stored and the caller has to
        // send it again.
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

const QString select_title_ids = u"SELECT title, title_id FROM titles_distinct"_s;

} // namespace

BookFile read_book_file(const QString &path)
{
    const QByteArray text = tw_gzip::read_file(path);
    BookSax sax;
    const bool ok = json::sax_parse(text.constData(), text.constData() + text.size(), &sax);
    if (!ok)
        throw TracedError(u"ERROR: Broken Music-Index book file '"_s % path % u"': "_s %
                          QString::fromStdString(sax.error()));
    // Valid JSON such as [] or 12 parses without an error, so the missing root object needs a test
    // of its own.
    if (!sax.root_object())
        throw TracedError(u"ERROR: Music-Index book file '"_s % path % u"' holds no JSON object"_s);
    // The book is a member of sax, so without the move the return would copy every item.
    return std::move(sax.book);
}

// ---------------------------------------------------------------- TitleIds

TitleIds::TitleIds(BuildRun &run)
{
    run.execute(run.dc(), select_title_ids);
    for (const DbRow &row : run.dc()->fetchall()) {
        const std::string title = row.value(0).toString().toStdString();
        // emplace() keeps the first id when a title comes again, so m_ids still holds an entry for
        // an ambiguous title. With the rows (Misty, 4) and (Misty, 9), m_ids says 4 and
        // m_ambiguous holds Misty.
        if (!m_ids.emplace(title, row.value(1).toInt()).second)
            m_ambiguous.insert(title);
    }
}

std::optional<int> TitleIds::find(const std::string &title) const
{
    // This test must come before the look-up in m_ids, which would answer with the id of the first
    // of several rows.
    if (m_ambiguous.count(title)) // FB's look-up says why it gives nothing
        return FB::instance()->get_title_id_from_title(qs(title));
    const auto it = m_ids.find(title);
    if (it == m_ids.end())
        return std::nullopt;
    return it->second;
}

// ---------------------------------------------------------------- titles_distinct

namespace {

// One item as raw_index records it. The title points into the set of distinct
// titles and the file into the list of file names, so that a million items stay
// small in memory.
struct NotedItem {
    const std::string *title; // nullptr when the item has none
    // Index into the list of books, which holds src and local once per book file instead of once
    // per item.
    int book;
    int file; // -1 when the item has none
    std::optional<std::string> line;
};

} // namespace

// Runs in three passes: gather all items in memory, write the sorted titles with their ids, then
// write the items with the id of their title. The items must wait for the titles because an id is
// known only once all titles are sorted.
void build_titles_distinct(BuildRun &run, const PlannedStep &)
{
    heading(u"titles_distinct"_s);

    // The whole walk comes first: a book file that cannot be read ends the run with
    // both tables as the last build left them.
    std::unordered_set<std::string> distinct;
    std::vector<NotedItem> items;
    std::vector<std::pair<QByteArray, QByteArray>> books; // src, local
    std::vector<std::string> files;
    walk_books([&](const QString &src, const QString &name, BookFile &&book) {
        books.emplace_back(src.toUtf8(), QByteArray::fromStdString(book.local));
        const int book_index = static_cast<int>(books.size() - 1);
        int n = 0;
        for (BookItem &item : book.items) {
            ++n;
            // The "line" in these warnings is the item's position in the book's "contents",
            // counted from 1, not a line of the file's text.
            const QString where = QString::number(n) % u" of "_s % name;
            NotedItem noted{nullptr, book_index, -1, std::move(item.line)};
            // An item without a usable title is still noted, and its raw_index row gets a null
            // title_id. For a title already in the set, insert() returns the existing element.
            // Elements of an unordered_set keep their address when it rehashes, so the pointer
            // stays good as long as the set itself.
            if (item.title && !item.title->empty())
                noted.title = &*distinct.insert(std::move(*item.title)).first;
            else
                warning(u"falsey title on line "_s % where);
            if (!item.file) {
                warning(u"'file' not found on line "_s % where);
            } else {
                // A name is compared only with the one noted last, which suits runs of items from
                // the same file. The files a, a, b, a are stored as a, b, a and the items get the
                // indexes 0, 0, 1, 2.
                if (files.empty() || files.back() != *item.file)
                    files.push_back(std::move(*item.file));
                noted.file = static_cast<int>(files.size() - 1);
            }
            if (!noted.line)
                warning(u"'line' not found on line "_s % where);
            items.push_back(std::move(noted));
        }
    });

    const bool mysql = run.mysql();
    run.execute(run.c(), u"DROP TABLE IF EXISTS raw_index"_s);
    run.execute(run.c(), u"DROP TABLE IF EXISTS titles_distinct"_s);
    run.execute(run.c(), mysql ? u"CREATE TABLE titles_distinct (title VARCHAR(255), "
                                 "title_id MEDIUMINT UNSIGNED, PRIMARY KEY(title_id))"_s %
                                     table_options(run)
                               : u"CREATE TABLE titles_distinct (title VARCHAR(255), "
                                 "title_id INTEGER PRIMARY KEY)"_s);
    run.execute(run.c(),
                mysql ? u"CREATE TABLE raw_index (title_id MEDIUMINT UNSIGNED, src VARCHAR(255), "
                        "local VARCHAR(255), file VARCHAR(255), line VARCHAR(255), "
                        "id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id))"_s %
                            table_options(run)
                      : u"CREATE TABLE raw_index (src VARCHAR(255), local VARCHAR(255), "
                        "file VARCHAR(255), line VARCHAR(255), title_id INTEGER, "
                        "id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id))"_s);
    begin_rows(run);

    // UTF-8 bytes compare as code points do.
    std::vector<const std::string *> sorted;
    sorted.reserve(distinct.size());
    for (const std::string &title : distinct)
        sorted.push_back(&title);
    // The set iterates in no fixed order; sorting makes the ids depend on the titles alone. The
    // comparison must look at the texts, since comparing the pointers would order by address. A, B
    // and a get the ids 0, 1 and 2.
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string *a, const std::string *b) { return *a < *b; });

    // The id of each title that the table took; a title that the database refused
    // has none, as a look-up in the table would find.
    std::unordered_map<const std::string *, int> id_of;
    // Keyed by address: sorted and the noted items point at the same elements of the set, so no
    // title has to be hashed or compared again.
    id_of.reserve(sorted.size());
    const QString insert_title =
        fb_utils::fix_query(u"INSERT INTO titles_distinct (title, title_id) VALUES (%s, %s)"_s);
    FastInsert fast_title(run, insert_title);
    for (size_t i = 0; i < sorted.size(); ++i) {
        // The id is the position in the sorted list, starting at 0. A refused title leaves a gap,
        // and the ids after it don't move up.
        const int id = static_cast<int>(i);
        bool stored = false;
        if (fast_title.active()) {
            fast_title.text(1, sorted[i]->data(), sorted[i]->size());
            fast_title.integer(2, id);
            stored = fast_title.run();
        }
        if (!stored) {
            // Whether execute() stored the row is read from the run's count of refused rows: if it
            // hasn't changed, the title is in the table and may be handed to items.
            const int refused = run.refused_rows();
            run.execute(run.c(), insert_title, {qs(*sorted[i]), id});
            stored = run.refused_rows() == refused;
        }
        if (stored)
            id_of.emplace(sorted[i], id);
    }
    // The indexes come after the rows, so that they are built in one go rather than updated with
    // each insert.
    if (mysql) {
        run.execute(run.c(),
                    u"ALTER TABLE titles_distinct ADD INDEX(title(250)), ADD INDEX(title_id)"_s);
        run.execute(run.c(), u"ALTER TABLE titles_distinct ADD FULLTEXT(title)"_s);
    } else {
        run.execute(run.c(),
                    u"CREATE INDEX titles_distinct_index ON titles_distinct (title, title_id)"_s);
    }

    // Each item takes the id of its title as the table holds it: the exact match
    // that a subselect on titles_distinct gives, without one query per item.
    const QString insert_item = fb_utils::fix_query(
        u"INSERT INTO raw_index (src, local, file, line, title_id) VALUES (%s, %s, %s, %s, %s)"_s);
    FastInsert fast_item(run, insert_item);
    for (const NotedItem &item : items) {
        // Stays empty for an item without a title and for one whose title was refused; both are
        // written with a null title_id.
        std::optional<int> id;
        if (item.title) {
            const auto it = id_of.find(item.title);
            if (it != id_of.end())
                id = it->second;
        }
        // These references, the local file and item.line all outlive the run() below, as
        // FastInsert requires of bound bytes.
        const auto &[src, local] = books[size_t(item.book)];
        const std::optional<std::string> file =
            item.file < 0 ? std::nullopt : std::optional<std::string>(files[size_t(item.file)]);
        if (fast_item.active()) {
            fast_item.text(1, src);
            fast_item.text(2, local);
            fast_item.text(3, file);
            fast_item.text(4, item.line);
            fast_item.integer(5, id);
            // Only a stored row skips the execute() below. An inactive FastInsert or a refused row
            // goes on to it, so each item is sent by at least one path.
            if (fast_item.run())
                continue;
        }
        run.execute(run.c(), insert_item,
                    {qs(src.toStdString()), QString::fromUtf8(local), value_or_null(file),
                     value_or_null(item.line), value_or_null(id)});
    }
    run.execute(run.c(), mysql ? u"ALTER TABLE raw_index ADD INDEX(src(250)), "
                                 "ADD INDEX(title_id), ADD INDEX(local(250))"_s
                               : u"CREATE INDEX raw_index_index ON raw_index "
                                 "(src, local, title_id)"_s);
    run.commit();
}

// ---------------------------------------------------------------- titles

namespace {

// Accepts the ASCII digits only, where QChar::isDigit() would also take those of other scripts.
// "12" passes; "12a", "-1" and an empty text don't.
bool all_digits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// With drop_commas, "Kern, Jerome" becomes "Kern Jerome". A text of blanks alone becomes an empty
// string, not nothing; only a missing text stays missing.
std::optional<std::string> trimmed(const std::optional<std::string> &text, bool drop_commas)
{
    if (!text)
        return std::nullopt;
    QString t = qs(*text).trimmed();
    if (drop_commas)
        t.remove(u',');
    return t.toStdString();
}

} // namespace

void build_titles(BuildRun &run, const PlannedStep &)
{
    heading(u"titles"_s);
    const bool mysql = run.mysql();
    run.execute(run.c(), u"DROP TABLE IF EXISTS titles"_s);
    // The unique key must tell "Book" from "BOOK", so src and local compare bytes on
    // MySQL; composer and lyricist keep the case-blind collation the searches want.
    run.execute(run.c(),
                mysql ? u"CREATE TABLE titles ("
                        "src VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, "
                        "local VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, "
                        "title_id MEDIUMINT(8) UNSIGNED, composer VARCHAR(255), "
                        "lyricist VARCHAR(255), sheet VARCHAR(10), "
                        "id MEDIUMINT UNSIGNED AUTO_INCREMENT, PRIMARY KEY(id), "
                        "UNIQUE( title_id, src, local ))"_s %
                            table_options(run, u"INNODB"_s)
                      : u"CREATE TABLE titles (src VARCHAR(255), local VARCHAR(255), "
                        "title_id MEDIUMINT(8), composer VARCHAR(255), lyricist VARCHAR(255), "
                        "sheet VARCHAR(10), id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id), "
                        "UNIQUE( title_id, src, local ))"_s);
    begin_rows(run);
    // Read once, before the walk, so titles_distinct must be complete by now.
    const TitleIds ids(run);

    // The first item of a title in a book gives the row. INSERT IGNORE would also
    // turn the strict mode's refusal of a value that does not fit into a silent cut,
    // so MySQL keeps the first row by a no-op update of the duplicate instead.
    const QString insert =
        mysql ? u"INSERT INTO titles (src, local, title_id, composer, lyricist, sheet) "
                "VALUES (%s, %s, %s, %s, %s, %s) ON DUPLICATE KEY UPDATE id = id"_s
              : u"INSERT OR IGNORE INTO titles (src, local, title_id, composer, lyricist, sheet) "
                "VALUES (?, ?, ?, ?, ?, ?)"_s;
    FastInsert fast(run, insert);

    walk_books([&](const QString &src, const QString &, const BookFile &book) {
        const QByteArray src_utf8 = src.toUtf8();
        const QString local = qs(book.local);
        // Both are reset for each book and serve only the warning about a missing sheet; these
        // starting values show that no earlier item in the book has set them.
        QString prior_sheet = u"-1"_s;
        QString prior_title = u"prior-title"_s;
        for (const BookItem &item : book.items) {
            // -1 for "none": GCC 12 warns falsely about an optional<int> here.
            const int id = item.title ? ids.find(*item.title).value_or(-1) : -1;
            // Only a missing sheet or exactly "-" is stored as null. Any other text goes into the
            // row as the file gives it; the trimming further down is for the checks alone.
            const bool dash = !item.sheet || *item.sheet == "-";
            const std::optional<std::string> sheet = dash ? std::nullopt : item.sheet;
            const std::optional<std::string> composer = trimmed(item.composer, true);
            const std::optional<std::string> lyricist = trimmed(item.lyricist, false);

            bool done = false;
            if (fast.active()) {
                fast.text(1, src_utf8);
                fast.text(2, book.local.data(), book.local.size());
                // A unique key treats nulls as different from each other, so items without an id
                // all get their rows, while a second item with the same id in the same src and
                // local is dropped.
                fast.integer(3, id < 0 ? std::nullopt : std::optional<int>(id));
                fast.text(4, composer);
                fast.text(5, lyricist);
                fast.text(6, sheet);
                // A duplicate that OR IGNORE drops also ends in SQLITE_DONE. It counts as done and
                // isn't sent again through execute().
                done = fast.run();
            }
            if (!done)
                run.execute(run.c(), insert,
                            {src, local, id < 0 ? QVariant() : QVariant(id),
                             value_or_null(composer), value_or_null(lyricist),
                             value_or_null(sheet)});

            // The checks follow the insert because they only warn: an item with an odd or missing
            // sheet has its row all the same.
            const QString trimmed_sheet = dash ? QString() : qs(*item.sheet).trimmed();
            if (dash || trimmed_sheet.isEmpty()) {
                warning(u"Missing sheet number for "_s % src % u", "_s % local %
                        u", prior sheet: "_s % prior_sheet % u", prior title: "_s % prior_title);
            } else if (!all_digits(trimmed_sheet)) {
                warning(u"Page number contains non-numerics: <"_s % trimmed_sheet % u">, for "_s %
                        src % u", "_s % local % u", "_s % shown(item.title));
                // Skips the update of the prior values. For the sheets "12", "A3", "-" the warning
                // on the third item therefore names 12 as the prior sheet.
                continue;
            }
            prior_sheet = dash ? u"None"_s : trimmed_sheet;
            prior_title = shown(item.title);
        }
    });

    if (mysql) {
        run.execute(run.c(), u"ALTER TABLE titles ADD INDEX(title_id), ADD INDEX(local(250)), "
                             "ADD INDEX(src(250))"_s);
        // The searches match composer and lyricist by full-text search. InnoDB adds
        // one full-text index per statement.
        run.execute(run.c(), u"ALTER TABLE titles ADD FULLTEXT(composer)"_s);
        run.execute(run.c(), u"ALTER TABLE titles ADD FULLTEXT(lyricist)"_s);
    } else {
        run.execute(
            run.c(),
            u"CREATE INDEX titles_index ON titles (title_id, local, src, composer, lyricist)"_s);
    }
    run.commit();
}

// ---------------------------------------------------------------- title2youtube

namespace {

// A member's text: a string as it stands, a number as its decimal text, nothing
// when the member is missing, null or of another kind.
std::optional<std::string> text_member(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    // is_number_integer() is true for unsigned numbers as well. Reals and booleans give nothing
    // here, whereas BookSax turns them into text.
    if (it->is_number_integer())
        return std::to_string(it->get<long long>());
    return std::nullopt;
}

} // namespace

void build_title2youtube(BuildRun &run, const PlannedStep &step)
{
    heading(u"titles2youtube"_s);
    const bool mysql = run.mysql();
    run.execute(run.c(), u"DROP TABLE IF EXISTS title2youtube"_s);
    run.execute(run.c(), u"CREATE TABLE title2youtube (title_id MEDIUMINT(8)"_s %
                             (mysql ? u" UNSIGNED"_s : QString()) %
                             u", ytitle VARCHAR(255), yt_id VARCHAR(255), id MEDIUMINT"_s %
                             (mysql ? u" UNSIGNED"_s : QString()) %
                             u" AUTO_INCREMENT, PRIMARY KEY(id))"_s % table_options(run));
    begin_rows(run);
    const TitleIds ids(run);

    // The YouTube index comes from an outside tool; without a readable one the
    // table stays empty and the rest of the build goes on.
    const QString path = Config::instance()->val_text(u"youtube_index"_s);
    // Starts as an empty list, so that after any failure below the loop has nothing to do and the
    // indexes, the totals and the commit still follow.
    json contents = json::array();
    try {
        const QByteArray text = tw_gzip::read_file(path);
        const json index = json::parse(text.constData(), text.constData() + text.size());
        // For a root that is no object, end() stands in for "not found", and the test below then
        // never dereferences it.
        const auto it = index.is_object() ? index.find("contents") : index.end();
        if (it != index.end() && it->is_array())
            contents = *it;
        else
            warning(u"The YouTube index "_s % path % u" holds no \"contents\" list"_s);
    } catch (const std::exception &e) {
        warning(u"The YouTube index cannot be read: "_s % QString::fromUtf8(e.what()));
    }

    const QString insert = fb_utils::fix_query(
        u"INSERT INTO title2youtube (title_id, ytitle, yt_id) VALUES (%s, %s, %s)"_s);
    int processed = 0;
    int found = 0;
    int not_found = 0;
    for (const json &entry : contents) {
        ++processed;
        const std::optional<std::string> title =
            entry.is_object() ? text_member(entry, "title") : std::nullopt;
        const std::optional<int> id = title ? ids.find(*title) : std::nullopt;
        // This asks whether there is an id, not whether it is nonzero: 0 is the id of the first
        // title. An entry that is no object or has no title counts as not found too, so the two
        // counts add up to processed.
        if (!id) {
            ++not_found;
            if (step.list_missing)
                step_line(shown(title));
            continue;
        }
        ++found;
        // The entry is known to be an object here, since only an object can have given a title.
        // One without a list of links still counts as found but adds no row.
        const auto links = entry.find("links");
        if (links == entry.end() || !links->is_array())
            continue;
        for (const json &link : *links) {
            if (!link.is_object())
                continue;
            // One row per link, so a title may have several. The link's "id" goes into yt_id; the
            // table's own id column isn't named in the insert.
            run.execute(run.c(), insert,
                        {*id, value_or_null(text_member(link, "ytitle")),
                         value_or_null(text_member(link, "id"))});
        }
    }
    run.execute(run.c(), mysql ? u"ALTER TABLE title2youtube ADD INDEX(title_id), "
                                 "ADD INDEX(ytitle(250)), ADD FULLTEXT(ytitle)"_s
                               : u"CREATE INDEX title2youtube_index ON title2youtube "
                                 "(title_id, ytitle)"_s);
    step_line(u"   Titles processed from "_s % path % u": "_s % QString::number(processed));
    step_line(u"    Found in titles_distinct: "_s % QString::number(found));
    step_line(u"    Not found in titles_distinct: "_s % QString::number(not_found));
    run.commit();
}

} // namespace build_tables
