#include "index/build_tables/title_tables.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "index/build_tables/build_tables.h"
#include "index/build_tables/step.h"
#include "index/fb_music_index.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace build_tables {

namespace {

// The book files keep their texts as UTF-8 views; the statements and messages
// take them as QString.
QString utf8_text(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QString shown(const BookFile &book, BookText text)
{
    return text.present() ? utf8_text(book.view(text)) : u"None"_s;
}
QVariant value_or_null(const BookFile &book, BookText text)
{
    return text.present() ? QVariant(utf8_text(book.view(text))) : QVariant();
}

// One book file as a walk of the Music-Index read it: its bytes as stored and what
// they hold.
struct WalkedBook {
    QString src;
    QString name; // relative to the Music-Index folder
    QString path;
    QByteArray stored;
    BookFile book;
    bool read = false; // stored and book hold the file
};

} // namespace

// The books of the run's titles_distinct walk. The titles step of the same run reads
// the same files again, and a full build spends much of its time in reading them:
// it takes a kept book for a file whose stored bytes are still exactly those that
// were read, and reads any other file anew, so a file that something changed in
// between (or a titles step on its own) reads as it stands. A deque, so that views
// into the books stay valid while it grows.
struct KeptBooks {
    std::deque<WalkedBook> books;
};

namespace {

std::deque<WalkedBook> &kept_books(BuildRun &run)
{
    std::shared_ptr<KeptBooks> &kept = run.kept_books();
    if (!kept)
        kept = std::make_shared<KeptBooks>();
    return kept->books;
}

// Every book file of every src code, in the order of the Music-Index listing; a
// file that cannot be read raises TracedError naming it when the walk comes to it.
template <typename BookFunction> void walk_book_files(BookFunction &&on_file)
{
    const FbMusicIndex index = music_index();
    index.traverse_sources([&](const QString &src) {
        index.get_music_index_files_by_src(
            src, [&](const QString &path, const QString &name) { on_file(src, name, path); });
    });
}

// Every book file of the walk, read and parsed on a few threads: reading a full
// Music-Index takes close to a second on one. A file that a thread cannot read is
// left unread, for the step to read when it comes to it in walk order, so that its
// message comes from the step's own thread and after the lines of the books before.
void read_ahead(std::deque<WalkedBook> &books)
{
    walk_book_files([&](const QString &src, const QString &name, const QString &path) {
        WalkedBook &walked = books.emplace_back();
        walked.src = src;
        walked.name = name;
        walked.path = path;
    });
    std::atomic<size_t> next{0};
    const auto work = [&books, &next] {
        for (size_t i = next++; i < books.size(); i = next++) {
            WalkedBook &walked = books[i];
            try {
                walked.stored = read_stored_book(walked.path);
                walked.book = parse_stored_book(walked.stored, walked.path);
                walked.read = true;
            } catch (...) {
                walked.stored.clear();
                walked.book = BookFile();
            }
        }
    };
    const size_t threads =
        std::min<size_t>({books.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    {
        std::vector<std::jthread> helpers;
        try {
            for (size_t i = 1; i < threads; ++i)
                helpers.emplace_back(work);
        } catch (const std::system_error &) {
            // Fewer helpers, or none: the files are read all the same.
        }
        work();
    }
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
        sqlite3 *db = run.mysql() ? nullptr : run.connection()->sqlite_handle();
        const QByteArray utf8 = statement.toUtf8();
        if (db && sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt,
                                     nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~FastInsert() { sqlite3_finalize(m_stmt); }
    FastInsert(const FastInsert &) = delete;
    FastInsert &operator=(const FastInsert &) = delete;

    bool active() const { return m_stmt != nullptr; }
    // The bound bytes must live until run().
    void text(int pos, const char *data, size_t size)
    {
        sqlite3_bind_text(m_stmt, pos, data, static_cast<int>(size), SQLITE_STATIC);
    }
    void text(int pos, const QByteArray &v) { text(pos, v.constData(), size_t(v.size())); }
    void text(int pos, std::optional<std::string_view> v)
    {
        if (v)
            text(pos, v->data(), v->size());
        else
            sqlite3_bind_null(m_stmt, pos);
    }
    void text(int pos, std::string_view v, bool present)
    {
        text(pos, present ? std::optional<std::string_view>(v) : std::nullopt);
    }
    void integer(int pos, std::optional<int> v)
    {
        if (v)
            sqlite3_bind_int64(m_stmt, pos, *v);
        else
            sqlite3_bind_null(m_stmt, pos);
    }
    sqlite3_stmt *statement() const { return m_stmt; }
    bool run()
    {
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

// ---------------------------------------------------------------- TitleIds

TitleIds::TitleIds(BuildRun &run)
{
    run.execute(run.dc(), select_title_ids);
    for (const DbRow &row : run.dc()->fetchall()) {
        const std::string title = row.value(0).toString().toStdString();
        const int id = row.value(1).toInt();
        if (!m_ids.emplace(title, id).second)
            m_ambiguous.insert(title);
        if (id >= 0 && id < (1 << 24))
            m_id_limit = std::max(m_id_limit, size_t(id) + 1);
    }
}

std::optional<int> TitleIds::find(std::string_view title) const
{
    if (m_ambiguous.count(title)) // FB's look-up says why it gives nothing
        return Store().fb()->get_title_id_from_title(utf8_text(title));
    const auto it = m_ids.find(title);
    if (it == m_ids.end())
        return std::nullopt;
    return it->second;
}

// ---------------------------------------------------------------- titles_distinct

void build_titles_distinct(BuildRun &run, const PlannedStep &)
{
    heading(u"titles_distinct"_s);

    // The whole walk comes first: a book file that cannot be read ends the run with
    // both tables as the last build left them. The books are kept for the titles
    // step, and the tables below are written from them.
    std::deque<WalkedBook> &books = kept_books(run);
    books.clear();
    // Each distinct title with its id (-1 until it has one), and for each item the
    // slot of its title (nullptr when it has none), in walk order.
    std::unordered_map<std::string_view, int> distinct;
    std::vector<const int *> title_of;
    read_ahead(books);
    for (WalkedBook &walked : books) {
        if (!walked.read) {
            walked.stored = read_stored_book(walked.path);
            walked.book = parse_stored_book(walked.stored, walked.path);
            walked.read = true;
        }
        const QString &name = walked.name;
        const BookFile &book = walked.book;
        int n = 0;
        for (const BookItem &item : book.items) {
            ++n;
            const auto where = [&]() -> QString { return QString::number(n) % u" of "_s % name; };
            const std::string_view title = book.view(item.title);
            if (!title.empty()) {
                title_of.push_back(&distinct.try_emplace(title, -1).first->second);
            } else {
                title_of.push_back(nullptr);
                warning(u"falsey title on line "_s % where());
            }
            if (!item.file.present())
                warning(u"'file' not found on line "_s % where());
            if (!item.line.present())
                warning(u"'line' not found on line "_s % where());
        }
    }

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
    std::vector<std::pair<const std::string_view, int> *> sorted;
    sorted.reserve(distinct.size());
    for (auto &entry : distinct)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto *a, const auto *b) { return a->first < b->first; });

    // Each title gets the id that the table took; a title that the database refused
    // keeps none, as a look-up in the table would find.
    const QString insert_title =
        fb_utils::fix_query(u"INSERT INTO titles_distinct (title, title_id) VALUES (%s, %s)"_s);
    FastInsert fast_title(run, insert_title);
    for (size_t i = 0; i < sorted.size(); ++i) {
        const int id = static_cast<int>(i);
        const std::string_view title = sorted[i]->first;
        bool stored = false;
        if (fast_title.active()) {
            fast_title.text(1, title.data(), title.size());
            fast_title.integer(2, id);
            stored = fast_title.run();
        }
        if (!stored) {
            const int refused = run.refused_rows();
            run.execute(run.c(), insert_title, {utf8_text(title), id});
            stored = run.refused_rows() == refused;
        }
        if (stored)
            sorted[i]->second = id;
    }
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
    size_t next = 0;
    for (const WalkedBook &walked : books) {
        const BookFile &book = walked.book;
        const QString &src = walked.src;
        const QByteArray src_utf8 = src.toUtf8();
        for (const BookItem &item : book.items) {
            const int *slot = title_of[next++];
            const std::optional<int> id =
                slot && *slot >= 0 ? std::optional<int>(*slot) : std::nullopt;
            if (fast_item.active()) {
                fast_item.text(1, src_utf8);
                fast_item.text(2, book.local.data(), book.local.size());
                fast_item.text(3, book.view(item.file), item.file.present());
                fast_item.text(4, book.view(item.line), item.line.present());
                fast_item.integer(5, id);
                if (fast_item.run())
                    continue;
            }
            run.execute(run.c(), insert_item,
                        {src, utf8_text(book.local), value_or_null(book, item.file),
                         value_or_null(book, item.line), id ? QVariant(*id) : QVariant()});
        }
    }
    run.execute(run.c(), mysql ? u"ALTER TABLE raw_index ADD INDEX(src(250)), "
                                 "ADD INDEX(title_id), ADD INDEX(local(250))"_s
                               : u"CREATE INDEX raw_index_index ON raw_index "
                                 "(src, local, title_id)"_s);
    run.commit();
}

// ---------------------------------------------------------------- titles

namespace {

bool is_ascii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The white space of QString::trimmed() within ASCII.
bool is_blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool all_digits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The text trimmed as QString::trimmed() trims it, then without its commas when
// asked. A full build trims close to a million sheets, so an ASCII text (nearly
// every one) is trimmed where it lies; the result may live in scratch.
std::string_view trimmed(std::string_view text, bool drop_commas, std::string &scratch)
{
    if (is_ascii(text)) {
        while (!text.empty() && is_blank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && is_blank(text.back()))
            text.remove_suffix(1);
        if (!drop_commas || text.find(',') == std::string_view::npos)
            return text;
        scratch.clear();
        for (const char c : text) {
            if (c != ',')
                scratch += c;
        }
        return scratch;
    }
    QString t = utf8_text(text).trimmed();
    if (drop_commas)
        t.remove(u',');
    scratch = t.toStdString();
    return scratch;
}

std::optional<std::string_view> trimmed(const BookFile &book, BookText text, bool drop_commas,
                                        std::string &scratch)
{
    if (!text.present())
        return std::nullopt;
    return trimmed(book.view(text), drop_commas, scratch);
}

QVariant value_or_null(std::optional<std::string_view> text)
{
    return text ? QVariant(utf8_text(*text)) : QVariant();
}

} // namespace

namespace {

// The blank-separated words of every composer and lyricist with the row they come
// from, which lets a composer or lyricist search on SQLite start from the rows that
// hold the word instead of testing every title row. A word of the search matches a
// row's column exactly when the column holds it between single blanks or at an end,
// compared case-blind in ASCII as the searches' LIKE and NOCASE do, so the table
// keeps every non-empty piece between blanks. col is 0 for the composer, 1 for the
// lyricist. The rows are sorted in the key's order first, which makes the inserts
// appends.
void build_title_words(BuildRun &run)
{
    run.execute(run.c(), u"CREATE TABLE title_words (col INTEGER, word TEXT COLLATE NOCASE, "
                         "rid INTEGER, PRIMARY KEY (col, word, rid)) WITHOUT ROWID"_s);
    sqlite3 *db = run.connection()->sqlite_handle();
    if (!db)
        return;
    struct Word {
        std::uint32_t col_and_start; // col in the top bit, then the offset in text
        std::uint32_t size;
        sqlite3_int64 rid;
    };
    std::string text;
    std::vector<Word> words;
    sqlite3_stmt *select = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT rowid, composer, lyricist FROM titles "
                           "WHERE composer IS NOT NULL OR lyricist IS NOT NULL",
                           -1, &select, nullptr) != SQLITE_OK) {
        sqlite3_finalize(select);
        throw TracedError(u"build_tables: the title words cannot be read: "_s %
                          QString::fromUtf8(sqlite3_errmsg(db)));
    }
    constexpr std::uint32_t lyricist_bit = 0x80000000u;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const sqlite3_int64 rid = sqlite3_column_int64(select, 0);
        for (int col = 0; col < 2; ++col) {
            const auto *bytes =
                reinterpret_cast<const char *>(sqlite3_column_text(select, col + 1));
            if (!bytes)
                continue;
            const std::string_view value(bytes, size_t(sqlite3_column_bytes(select, col + 1)));
            size_t from = 0;
            while (from <= value.size()) {
                size_t to = value.find(' ', from);
                if (to == std::string_view::npos)
                    to = value.size();
                if (to > from && text.size() < lyricist_bit) {
                    words.push_back({std::uint32_t(text.size()) | (col ? lyricist_bit : 0u),
                                     std::uint32_t(to - from), rid});
                    text.append(value.substr(from, to - from));
                }
                from = to + 1;
            }
        }
    }
    sqlite3_finalize(select);

    const auto view = [&text](const Word &w) {
        return std::string_view(text).substr(w.col_and_start & ~lyricist_bit, w.size);
    };
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    std::sort(words.begin(), words.end(), [&](const Word &a, const Word &b) {
        const std::uint32_t ca = a.col_and_start & lyricist_bit;
        const std::uint32_t cb = b.col_and_start & lyricist_bit;
        if (ca != cb)
            return ca < cb;
        const std::string_view x = view(a);
        const std::string_view y = view(b);
        const size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            const auto p = static_cast<unsigned char>(lower(x[i]));
            const auto q = static_cast<unsigned char>(lower(y[i]));
            if (p != q)
                return p < q;
        }
        if (x.size() != y.size())
            return x.size() < y.size();
        return a.rid < b.rid;
    });

    // A word twice in one column of one row (or in two spellings that differ only
    // in case) is one key: the first stays.
    FastInsert insert(run,
                      u"INSERT OR IGNORE INTO title_words (col, word, rid) VALUES (?, ?, ?)"_s);
    for (const Word &w : words) {
        const std::string_view word = view(w);
        const int col = (w.col_and_start & lyricist_bit) ? 1 : 0;
        if (insert.active()) {
            sqlite3_stmt *stmt = insert.statement();
            sqlite3_bind_int(stmt, 1, col);
            insert.text(2, word.data(), word.size());
            sqlite3_bind_int64(stmt, 3, w.rid);
            if (insert.run())
                continue;
        }
        run.execute(run.c(),
                    u"INSERT OR IGNORE INTO title_words (col, word, rid) VALUES (?, ?, ?)"_s,
                    {col, utf8_text(word), QVariant::fromValue(qint64(w.rid))});
    }
}

} // namespace

void build_titles(BuildRun &run, const PlannedStep &)
{
    heading(u"titles"_s);
    const bool mysql = run.mysql();
    run.execute(run.c(), u"DROP TABLE IF EXISTS titles"_s);
    // The word table describes the rows of titles: it goes with them.
    if (!mysql)
        run.execute(run.c(), u"DROP TABLE IF EXISTS title_words"_s);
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
    // For each title id, 1 + the number of the book file that last sent a row of it.
    // A later item of the title in the same file would only be ignored by the unique
    // key (a third of the items of a full build) and is not sent at all. What this
    // does not catch (a book in two files, an id beyond the list) the key ignores.
    std::vector<std::uint32_t> last_file_of(ids.id_limit(), 0);
    std::uint32_t file_number = 0;

    QHash<QString, const WalkedBook *> kept;
    for (const WalkedBook &walked : kept_books(run))
        kept.insert(walked.path, &walked);
    std::string composer_scratch;
    std::string lyricist_scratch;
    std::string sheet_scratch;

    walk_book_files([&](const QString &src, const QString &, const QString &path) {
        const QByteArray stored = read_stored_book(path);
        const auto known = kept.constFind(path);
        BookFile fresh;
        const bool reuse = known != kept.constEnd() && (*known)->stored == stored;
        if (!reuse)
            fresh = parse_stored_book(stored, path);
        const BookFile &book = reuse ? (*known)->book : fresh;

        const QByteArray src_utf8 = src.toUtf8();
        const QString local = utf8_text(book.local);
        ++file_number;
        // The item that gave the prior sheet and title of the warnings.
        const BookItem *prior = nullptr;
        const auto prior_sheet = [&] {
            if (!prior)
                return u"-1"_s;
            if (!prior->sheet.present() || book.view(prior->sheet) == "-")
                return u"None"_s;
            return utf8_text(trimmed(book.view(prior->sheet), false, sheet_scratch));
        };
        const auto prior_title = [&] {
            return prior ? shown(book, prior->title) : u"prior-title"_s;
        };
        for (const BookItem &item : book.items) {
            // -1 for "none": GCC 12 warns falsely about an optional<int> here.
            const int id = item.title.present() ? ids.find(book.view(item.title)).value_or(-1) : -1;
            const bool dash = !item.sheet.present() || book.view(item.sheet) == "-";
            const std::optional<std::string_view> sheet =
                dash ? std::nullopt : std::optional<std::string_view>(book.view(item.sheet));
            const std::optional<std::string_view> composer =
                trimmed(book, item.composer, true, composer_scratch);
            const std::optional<std::string_view> lyricist =
                trimmed(book, item.lyricist, false, lyricist_scratch);

            bool done = false;
            if (fast.active()) {
                std::uint32_t *last = id >= 0 && size_t(id) < last_file_of.size()
                                          ? &last_file_of[size_t(id)]
                                          : nullptr;
                if (last && *last == file_number) {
                    done = true;
                } else {
                    fast.text(1, src_utf8);
                    fast.text(2, book.local.data(), book.local.size());
                    fast.integer(3, id < 0 ? std::nullopt : std::optional<int>(id));
                    fast.text(4, composer);
                    fast.text(5, lyricist);
                    fast.text(6, sheet);
                    done = fast.run();
                    if (done && last)
                        *last = file_number;
                }
            }
            if (!done)
                run.execute(run.c(), insert,
                            {src, local, id < 0 ? QVariant() : QVariant(id),
                             value_or_null(composer), value_or_null(lyricist),
                             value_or_null(sheet)});

            const std::string_view trimmed_sheet =
                dash ? std::string_view() : trimmed(*sheet, false, sheet_scratch);
            if (trimmed_sheet.empty()) {
                warning(u"Missing sheet number for "_s % src % u", "_s % local %
                        u", prior sheet: "_s % prior_sheet() % u", prior title: "_s %
                        prior_title());
            } else if (!all_digits(trimmed_sheet)) {
                warning(u"Page number contains non-numerics: <"_s % utf8_text(trimmed_sheet) %
                        u">, for "_s % src % u", "_s % local % u", "_s % shown(book, item.title));
                continue;
            }
            prior = &item;
        }
    });
    // The kept books have served.
    kept.clear();
    run.kept_books().reset();

    if (mysql) {
        // The count of a search and the rows of a book come by src and local book; the
        // title id completes the key so that the join with titles_distinct needs no
        // row of titles.
        run.execute(run.c(), u"ALTER TABLE titles ADD INDEX(title_id), ADD INDEX(local(250)), "
                             "ADD INDEX(src(250)), ADD INDEX src_local (src, local, title_id)"_s);
        // The searches match composer and lyricist by full-text search. InnoDB adds
        // one full-text index per statement.
        run.execute(run.c(), u"ALTER TABLE titles ADD FULLTEXT(composer)"_s);
        run.execute(run.c(), u"ALTER TABLE titles ADD FULLTEXT(lyricist)"_s);
    } else {
        run.execute(
            run.c(),
            u"CREATE INDEX titles_index ON titles (title_id, local, src, composer, lyricist)"_s);
        // A src or book search starts from the rows of its books.
        run.execute(run.c(), u"CREATE INDEX titles_book_index ON titles (src, local, title_id)"_s);
        build_title_words(run);
    }
    run.commit();
}

// ---------------------------------------------------------------- title_counts

QStringList title_counts_statements()
{
    // The book rows are counted per src and local book under the binary collation
    // in which the search's join compares them with the title rows.
    return {u"DROP TABLE IF EXISTS title_counts"_s,
            u"CREATE TABLE title_counts (title_id MEDIUMINT UNSIGNED NOT NULL, "
            "n BIGINT UNSIGNED NOT NULL, PRIMARY KEY (title_id)) ENGINE = INNODB"_s,
            u"INSERT INTO title_counts (title_id, n) SELECT titles.title_id, SUM(books.n) "
            "FROM titles INNER JOIN (SELECT local2canonical.src COLLATE utf8mb4_bin AS src, "
            "local2canonical.local COLLATE utf8mb4_bin AS local, COUNT(*) AS n "
            "FROM local2canonical GROUP BY 1, 2) AS books "
            "ON books.local = titles.local AND books.src = titles.src "
            "WHERE titles.title_id IS NOT NULL GROUP BY titles.title_id"_s,
            // And for each src and local book, its title rows that join a distinct
            // title, which a count by book or src terms alone multiplies by the
            // book's local2canonical rows.
            u"DROP TABLE IF EXISTS book_counts"_s,
            u"CREATE TABLE book_counts ("
            "src VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, "
            "local VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, "
            "n BIGINT UNSIGNED NOT NULL, INDEX (src, local)) ENGINE = INNODB"_s,
            u"INSERT INTO book_counts (src, local, n) SELECT titles.src, titles.local, COUNT(*) "
            "FROM titles INNER JOIN titles_distinct "
            "ON titles_distinct.title_id = titles.title_id GROUP BY titles.src, titles.local"_s};
}

QString title_match_settings_sql()
{
    return u"CONCAT('ft_min_word_len=', @@ft_min_word_len, ' ft_max_word_len=', "
           "@@ft_max_word_len, ' ft_stopword_file=', COALESCE(@@ft_stopword_file, ''))"_s;
}

std::vector<TitleMatchStatement> title_match_statements(DbCursor *read)
{
    // The words: every run of ASCII letters and digits of every title, lower-cased
    // (the search looks its words up lower-cased, and the full-text match ignores
    // the case of these letters).
    read->execute(u"SELECT title FROM titles_distinct WHERE title IS NOT NULL"_s);
    std::set<QString> words;
    for (const DbRow &row : read->fetchall()) {
        const QString title = row.value(0).toString();
        qsizetype start = -1;
        for (qsizetype i = 0; i <= title.size(); ++i) {
            const QChar ch = i < title.size() ? title.at(i) : QChar();
            const bool word_char = ch.unicode() < 128 && ch.isLetterOrNumber();
            if (word_char && start < 0)
                start = i;
            else if (!word_char && start >= 0) {
                words.insert(title.mid(start, i - start).toLower());
                start = -1;
            }
        }
    }
    read->execute(u"SELECT "_s % title_match_settings_sql() % u" AS settings"_s);
    const std::vector<DbRow> settings_rows = read->fetchall();
    QString settings =
        settings_rows.empty() ? QString() : settings_rows.front().value(0).toString();
    settings.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"''"_s);
    std::vector<TitleMatchStatement> out{
        {u"DROP TABLE IF EXISTS title_matches"_s, {}},
        {u"DROP TABLE IF EXISTS title_match_words"_s, {}},
        {u"CREATE TABLE title_match_words (word VARCHAR(255) CHARACTER SET ascii "
         "COLLATE ascii_bin NOT NULL, PRIMARY KEY (word)) ENGINE = INNODB"_s,
         {}},
        {u"CREATE TABLE title_matches (word VARCHAR(255) CHARACTER SET ascii COLLATE ascii_bin "
         "NOT NULL, title_id MEDIUMINT UNSIGNED NOT NULL, place INT UNSIGNED NOT NULL, "
         "n BIGINT UNSIGNED NOT NULL, PRIMARY KEY (word, title_id)) ENGINE = INNODB "
         "COMMENT = '"_s %
             settings % u"'"_s,
         {}},
        // Each title's place in the order of its text under the column's collation
        // (equal titles one after another), by which the search orders the titles
        // of its words.
        {u"DROP TABLE IF EXISTS title_match_places"_s, {}},
        {u"CREATE TABLE title_match_places (title_id MEDIUMINT UNSIGNED NOT NULL, "
         "place INT UNSIGNED NOT NULL, n BIGINT UNSIGNED NOT NULL, PRIMARY KEY (title_id)) "
         "ENGINE = INNODB"_s,
         {}},
        {u"INSERT INTO title_match_places (title_id, place, n) SELECT titles_distinct.title_id, "
         "ROW_NUMBER() OVER (ORDER BY titles_distinct.title, titles_distinct.title_id), "
         "COALESCE(title_counts.n, 0) FROM titles_distinct LEFT OUTER JOIN title_counts "
         "ON title_counts.title_id = titles_distinct.title_id"_s,
         {}},
    };
    // In batches, each word's match one part of a UNION ALL.
    constexpr size_t batch = 64;
    const std::vector<QString> all(words.begin(), words.end());
    for (size_t first = 0; first < all.size(); first += batch) {
        const size_t last = std::min(all.size(), first + batch);
        QStringList values, selects;
        QVariantList value_params, select_params;
        for (size_t i = first; i < last; ++i) {
            values << u"(%s)"_s;
            value_params << all[i];
            selects << u"SELECT %s, titles_distinct.title_id, title_match_places.place, "
                       "title_match_places.n FROM titles_distinct "
                       "INNER JOIN title_match_places "
                       "ON title_match_places.title_id = titles_distinct.title_id "
                       "WHERE MATCH(titles_distinct.title) AGAINST(%s IN BOOLEAN MODE)"_s;
            select_params << all[i] << all[i];
        }
        out.push_back({u"INSERT INTO title_match_words (word) VALUES "_s % values.join(u", "_s),
                       value_params});
        out.push_back({u"INSERT INTO title_matches (word, title_id, place, n) "_s %
                           selects.join(u" UNION ALL "_s),
                       select_params});
    }
    out.push_back({u"DROP TABLE title_match_places"_s, {}});
    return out;
}

void build_title_counts(BuildRun &run)
{
    if (!run.mysql())
        return;
    run.execute(run.dc(), u"SELECT COUNT(*) AS found FROM information_schema.tables "
                          "WHERE table_schema = DATABASE() "
                          "AND table_name IN ('titles', 'local2canonical', 'titles_distinct')"_s);
    const std::vector<DbRow> rows = run.dc()->fetchall();
    if (rows.empty() || rows.front().value(0).toInt() != 3) {
        run.execute(run.c(), u"DROP TABLE IF EXISTS title_counts"_s);
        run.execute(run.c(), u"DROP TABLE IF EXISTS book_counts"_s);
        run.execute(run.c(), u"DROP TABLE IF EXISTS title_matches"_s);
        run.execute(run.c(), u"DROP TABLE IF EXISTS title_match_words"_s);
        run.execute(run.c(), u"DROP TABLE IF EXISTS title_match_places"_s);
        return;
    }
    for (const QString &statement : title_counts_statements())
        run.execute(run.c(), statement);
    for (const TitleMatchStatement &statement : title_match_statements(run.dc()))
        run.execute(run.c(), fb_utils::fix_query(statement.text), statement.params);
}

// ---------------------------------------------------------------- title2youtube

namespace {

QString shown(const std::optional<std::string> &text)
{
    return text ? utf8_text(*text) : u"None"_s;
}
QVariant value_or_null(const std::optional<std::string> &text)
{
    return text ? QVariant(utf8_text(*text)) : QVariant();
}

// A member's text: a string as it stands, a number as its decimal text, nothing
// when the member is missing, null or of another kind.
std::optional<std::string> text_member(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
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
    const QString path = conf().val_text(u"youtube_index"_s);
    json contents = json::array();
    try {
        const QByteArray text = tw_gzip::read_file(path);
        json index = json::parse(text.constData(), text.constData() + text.size());
        const auto it = index.is_object() ? index.find("contents") : index.end();
        if (it != index.end() && it->is_array())
            contents = std::move(*it);
        else
            warning(u"The YouTube index "_s % path % u" holds no \"contents\" list"_s);
    } catch (const std::exception &e) {
        warning(u"The YouTube index cannot be read: "_s % tw_errors::printed_text(e));
    }

    const QString insert = fb_utils::fix_query(
        u"INSERT INTO title2youtube (title_id, ytitle, yt_id) VALUES (%s, %s, %s)"_s);
    FastInsert fast(run, insert);
    int processed = 0;
    int found = 0;
    int not_found = 0;
    for (const json &entry : contents) {
        ++processed;
        const std::optional<std::string> title =
            entry.is_object() ? text_member(entry, "title") : std::nullopt;
        const std::optional<int> id = title ? ids.find(*title) : std::nullopt;
        if (!id) {
            ++not_found;
            if (step.list_missing)
                step_line(shown(title));
            continue;
        }
        ++found;
        const auto links = entry.find("links");
        if (links == entry.end() || !links->is_array())
            continue;
        for (const json &link : *links) {
            if (!link.is_object())
                continue;
            const std::optional<std::string> ytitle = text_member(link, "ytitle");
            const std::optional<std::string> yt_id = text_member(link, "id");
            if (fast.active()) {
                fast.integer(1, id);
                fast.text(2, ytitle);
                fast.text(3, yt_id);
                if (fast.run())
                    continue;
            }
            run.execute(run.c(), insert, {*id, value_or_null(ytitle), value_or_null(yt_id)});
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
