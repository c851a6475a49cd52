#include "index/bt_title_tables.h"

#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_gzip.h"
#include "index/bt_step.h"
#include "index/build_tables.h"
#include "index/fb_music_index.h"

#include <nlohmann/json.hpp>

#include <vector>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace build_tables {

namespace {

// A member's text: a string as it stands, a number as its decimal text, nothing
// when the member is missing or null.
std::optional<QString> text_member(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string()) {
        const std::string &s = it->get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    if (it->is_number_integer())
        return QString::number(it->get<long long>());
    return QString::fromStdString(it->dump());
}

QVariant value_or_null(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QString shown(const std::optional<QString> &text)
{
    return text ? *text : u"None"_s;
}

// Calls back once per item of every book file of every src code, with the item's
// number in its book (from 1).
template <typename ItemFunction> void walk_items(ItemFunction &&on_item)
{
    FbMusicIndex &index = music_index();
    index.traverse_sources([&](const QString &src) {
        index.get_music_index_data_by_src(
            src, [&](const QString &code, const json &book, const QString &name) {
                const QString local = text_member(book, "local").value_or(QString());
                const auto contents = book.find("contents");
                if (contents == book.end() || !contents->is_array())
                    return;
                int n = 0;
                for (const json &item : *contents) {
                    ++n;
                    if (item.is_object())
                        on_item(code, local, name, n, item);
                }
            });
    });
}

const QString select_title_ids = u"SELECT title, title_id FROM titles_distinct"_s;

} // namespace

// ---------------------------------------------------------------- TitleIds

TitleIds::TitleIds(BuildRun &run)
{
    run.execute(run.dc(), select_title_ids);
    for (const DbRow &row : run.dc()->fetchall()) {
        const QString title = row.value(0).toString();
        if (m_ids.contains(title))
            m_ambiguous.insert(title);
        m_ids.insert(title, row.value(1).toInt());
    }
}

std::optional<int> TitleIds::find(const QString &title) const
{
    if (m_ambiguous.contains(title)) // FB's look-up says why it gives nothing
        return FB::instance()->get_title_id_from_title(title);
    const auto it = m_ids.constFind(title);
    if (it == m_ids.constEnd())
        return std::nullopt;
    return it.value();
}

// ---------------------------------------------------------------- titles_distinct

namespace {

// One item as raw_index records it. The texts repeat from item to item (a title
// in many books, the src, local and file of a book), so they share one copy each.
struct NotedItem {
    QString title;
    QString src;
    QString local;
    std::optional<QString> file;
    std::optional<QString> line;
};

} // namespace

void build_titles_distinct(BuildRun &run, const PlannedStep &)
{
    heading(u"titles_distinct"_s);

    // The whole walk comes first: a book file that cannot be read ends the run with
    // both tables as the last build left them.
    QSet<QString> distinct;
    std::vector<NotedItem> items;
    QString last_file;
    walk_items([&](const QString &src, const QString &local, const QString &name, int n,
                   const json &item) {
        NotedItem noted{text_member(item, "title").value_or(QString()), src, local,
                        text_member(item, "file"), text_member(item, "line")};
        const QString where = QString::number(n) % u" of "_s % name;
        if (noted.title.isEmpty())
            warning(u"falsey title on line "_s % where);
        else
            noted.title = *distinct.insert(noted.title);
        if (!noted.file)
            warning(u"'file' not found on line "_s % where);
        else if (*noted.file == last_file)
            noted.file = last_file;
        else
            last_file = *noted.file;
        if (!noted.line)
            warning(u"'line' not found on line "_s % where);
        items.push_back(std::move(noted));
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

    const QStringList sorted = fb_music_index::sorted_by_code_point(distinct.values());
    const QString insert_title =
        fb_utils::fix_query(u"INSERT INTO titles_distinct (title, title_id) VALUES (%s, %s)"_s);
    for (qsizetype i = 0; i < sorted.size(); ++i)
        run.execute(run.c(), insert_title, {sorted[i], static_cast<int>(i)});
    if (mysql) {
        run.execute(run.c(),
                    u"ALTER TABLE titles_distinct ADD INDEX(title(250)), ADD INDEX(title_id)"_s);
        run.execute(run.c(), u"ALTER TABLE titles_distinct ADD FULLTEXT(title)"_s);
    } else {
        run.execute(run.c(),
                    u"CREATE INDEX titles_distinct_index ON titles_distinct (title, title_id)"_s);
    }

    // MySQL compares without regard to case; the BINARY test keeps the match exact
    // while the plain test still uses the index on title.
    const QString insert_item = fb_utils::fix_query(
        mysql ? u"INSERT INTO raw_index (src, local, file, line, title_id) VALUES (%s, %s, %s, %s, "
                "(SELECT title_id FROM titles_distinct WHERE title = %s "
                "AND BINARY title = BINARY %s))"_s
              : u"INSERT INTO raw_index (src, local, file, line, title_id) VALUES (%s, %s, %s, %s, "
                "(SELECT title_id FROM titles_distinct WHERE title = %s))"_s);
    for (const NotedItem &item : items) {
        QVariantList values{item.src, item.local, value_or_null(item.file),
                            value_or_null(item.line), item.title};
        if (mysql)
            values << item.title;
        run.execute(run.c(), insert_item, values);
    }
    run.execute(run.c(), mysql ? u"ALTER TABLE raw_index ADD INDEX(src(250)), "
                                 "ADD INDEX(title_id), ADD INDEX(local(250))"_s
                               : u"CREATE INDEX raw_index_index ON raw_index "
                                 "(src, local, title_id)"_s);
    run.commit();
}

// ---------------------------------------------------------------- titles

namespace {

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
    const TitleIds ids(run);

    // The first item of a title in a book gives the row. INSERT IGNORE would also
    // turn the strict mode's refusal of a value that does not fit into a silent cut,
    // so MySQL keeps the first row by a no-op update of the duplicate instead.
    const QString insert =
        mysql ? u"INSERT INTO titles (src, local, title_id, composer, lyricist, sheet) "
                "VALUES (%s, %s, %s, %s, %s, %s) ON DUPLICATE KEY UPDATE id = id"_s
              : u"INSERT OR IGNORE INTO titles (src, local, title_id, composer, lyricist, sheet) "
                "VALUES (?, ?, ?, ?, ?, ?)"_s;

    QString book_name;
    QString prior_sheet;
    QString prior_title;
    walk_items(
        [&](const QString &src, const QString &local, const QString &name, int, const json &item) {
            if (name != book_name) {
                book_name = name;
                prior_sheet = u"-1"_s;
                prior_title = u"prior-title"_s;
            }
            const std::optional<QString> title = text_member(item, "title");
            const std::optional<int> id = title ? ids.find(*title) : std::nullopt;
            const QString raw_sheet = text_member(item, "sheet").value_or(u"-"_s);
            const QVariant sheet = raw_sheet == u"-"_s ? QVariant() : QVariant(raw_sheet);
            std::optional<QString> composer = text_member(item, "composer");
            if (composer)
                composer = composer->trimmed().remove(u',');
            std::optional<QString> lyricist = text_member(item, "lyricist");
            if (lyricist)
                lyricist = lyricist->trimmed();

            run.execute(run.c(), insert,
                        {src, local, id ? QVariant(*id) : QVariant(), value_or_null(composer),
                         value_or_null(lyricist), sheet});

            const QString trimmed = raw_sheet.trimmed();
            if (raw_sheet == u"-"_s || trimmed.isEmpty()) {
                warning(u"Missing sheet number for "_s % src % u", "_s % local %
                        u", prior sheet: "_s % prior_sheet % u", prior title: "_s % prior_title);
            } else if (!all_digits(trimmed)) {
                warning(u"Page number contains non-numerics: <"_s % trimmed % u">, for "_s % src %
                        u", "_s % local % u", "_s % shown(title));
                return;
            }
            prior_sheet = raw_sheet == u"-"_s ? u"None"_s : trimmed;
            prior_title = shown(title);
        });

    if (mysql) {
        run.execute(run.c(), u"ALTER TABLE titles ADD INDEX(title_id), ADD INDEX(local(250)), "
                             "ADD INDEX(src(250))"_s);
        // The searches match composer and lyricist by full-text search. InnoDB adds
        // one full-text index per statement.
        run.execute(run.c(), u"ALTER TABLE titles ADD FULLTEXT(composer)"_s);
        run.execute(run.c(), u"ALTER TABLE titles ADD FULLTEXT(lyricist)"_s);
    } else {
        run.execute(run.c(), u"CREATE INDEX titles_index ON titles (title_id, local, src)"_s);
    }
    run.commit();
}

// ---------------------------------------------------------------- title2youtube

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
    json contents = json::array();
    try {
        const QByteArray text = tw_gzip::read_file(path);
        const json index = json::parse(text.constData(), text.constData() + text.size());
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
        const std::optional<QString> title =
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
