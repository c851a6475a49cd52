// The music-index search on SQLite over a database that the table builder made (a
// child process of the executable) from a hand-written Music-Index whose composers,
// lyricists and src codes hold the texts that the word table and the book index
// could get wrong: "%", "_", quotes, letters beyond ASCII, one- and two-character
// words, blanks doubled or at the ends, a tab, words that differ only in case. Every
// search gives the same rows and count on a copy of the database without the word
// table and the book index (a database built before they existed, searched the old
// way), and the counts that matter are also checked against their known values.

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_gzip.h"
#include "core/tw_services.h"
#include "search/fb_search.h"
#include "tests/index/bt_fixture.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;
using namespace fb_search;

namespace {

struct Person {
    const char *title;
    const char *composer; // nullptr: none
    const char *lyricist;
};

// Every row of a book holds one of these.
const Person people[] = {
    {"Percent Song", "100% Jones", nullptr},
    {"Underscore Song", "Ann_Lee", "Bo_b"},
    {"Quote Song", "O'Brien 'Kid'", "\"Doc\" Watson"},
    {"Accent Song", "José Ñúñez", "Zoë Öberg"},
    {"Short Song", "Ö Li", "é ÖK"},
    {"Cjk Song", "久石 譲", nullptr},
    {"Blank Song", "  Mary   Lou  ", "Tab\tBed"},
    {"Case Song", "SMITH smith Smith", "smith"},
    {"Plain Song", "Smith", nullptr},
    {"Nobody Song", nullptr, nullptr},
};

json book(const char *local)
{
    json b;
    b["local"] = local;
    b["source"] = "User";
    json contents = json::array();
    int sheet = 1;
    for (const Person &p : people) {
        json o;
        o["title"] = p.title;
        o["sheet"] = std::to_string(sheet++);
        o["file"] = "raw.csv";
        o["line"] = sheet;
        if (p.composer)
            o["composer"] = p.composer;
        if (p.lyricist)
            o["lyricist"] = p.lyricist;
        contents.push_back(o);
    }
    b["contents"] = contents;
    return b;
}

void write_book(const QString &dir, const QString &name, const json &b)
{
    QDir().mkpath(dir);
    tw_gzip::write_file(dir % u'/' % name, QByteArray::fromStdString(b.dump(2)));
}

struct Outcome {
    QStringList rows;
    qint64 count = 0;
};

// Terms in argument order: title, composer, lyricist, album, artist, src, canonical.
Outcome search(const QStringList &t)
{
    const Result<MusicIndexRow> r = do_query_music_file_index_with_join(
        t.value(0), t.value(1), t.value(2), t.value(3), t.value(4), t.value(5), t.value(6));
    Outcome out;
    out.count = r.count;
    for (const MusicIndexRow &row : r.rows)
        out.rows << row.title % u'|' % row.src % u'|' % row.local % u'|' % row.canonical;
    return out;
}

QStringList terms(const QString &composer, const QString &lyricist = {}, const QString &src = {},
                  const QString &canonical = {}, const QString &title = {})
{
    return {title, composer, lyricist, {}, {}, src, canonical};
}

} // namespace

class TestSearchWordTable : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Services m_services;
    QString m_built;   // as the builder left it
    QString m_without; // a copy without the word table and the book index

    void open(const QString &file)
    {
        auto conn = DbConnection::open_sqlite(file);
        QVERIFY(conn);
        Store().fb()->set_database(std::move(conn));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const bt_fixture::Folders f = bt_fixture::make_folders(m_dir.filePath(u"set"_s));
        const QString mi = f.data % u"/Music-Index"_s;
        write_book(mi, u"Usr-My_Gig_Binder.json.gz"_s, book("My Gig Binder"));
        write_book(mi, u"Usr-Recital_Pieces.json.gz"_s, book("Recital Pieces"));
        const bt_fixture::Result r = f.build({u"--all"_s});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        m_built = f.db_file();
        m_without = m_dir.filePath(u"without.db"_s);
        QVERIFY(QFile::copy(m_built, m_without));
        {
            auto conn = DbConnection::open_sqlite(m_without);
            QVERIFY(conn);
            conn->cursor(false)->execute(u"DROP TABLE title_words"_s);
            conn->cursor(false)->execute(u"DROP INDEX titles_book_index"_s);
        }
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        QVERIFY(fb_utils::set_driver(u"sqlite"_s));
        // Every matching row is listed, with or without a file.
        m_services.conf().v.insert(u"include_titles_missing_file"_s, true);
        m_services.conf().v.insert(u"select_limit"_s, u"100"_s);
    }

    void same_results_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<qint64>("count"); // -1: not checked beyond the comparison
        const auto row = [](const char *name, const QStringList &t, qint64 count) {
            QTest::newRow(name) << t << count;
        };
        // Two books hold every row once; each match is counted per book.
        row("composer, plain word", terms(u"Smith"_s), 4);
        row("composer, other case", terms(u"sMiTh"_s), 4);
        row("composer, percent is a wildcard", terms(u"100%"_s), 2);
        row("composer, percent alone", terms(u"%"_s), -1);
        row("composer, underscore is a wildcard", terms(u"Ann_Lee"_s), 2);
        row("composer, the column's underscore is no wildcard", terms(u"AnnxLee"_s), 0);
        row("composer, quote", terms(u"O'Brien"_s), 2);
        row("composer, quoted word", terms(u"'Kid'"_s), 0);
        row("composer, non-ASCII", terms(u"Ñúñez"_s), 2);
        row("composer, non-ASCII in another case", terms(u"ñúñez"_s), 0);
        row("composer, one character beyond ASCII", terms(u"Ö"_s), 2);
        row("composer, two CJK characters", terms(u"久石"_s), 2);
        row("composer, one CJK character", terms(u"譲"_s), 2);
        row("composer, doubled blanks", terms(u"Lou"_s), 2);
        row("composer, two words", terms(u"mary lou"_s), 2);
        row("composer, word and wildcard word", terms(u"Mary L_u"_s), 2);
        row("composer, a part of a word", terms(u"Smit"_s), 0);
        row("lyricist, two characters beyond ASCII", terms({}, u"ÖK"_s), 2);
        row("lyricist, one accented letter", terms({}, u"é"_s), 2);
        row("lyricist, tab is no blank", terms({}, u"Tab"_s), 0);
        row("lyricist, quoted with double quotes", terms({}, u"\"Doc\""_s), 0);
        row("lyricist, word in double quotes", terms({}, u"Watson"_s), 2);
        row("lyricist, underscore", terms({}, u"Bo_b"_s), 2);
        row("composer and lyricist", terms(u"Smith"_s, u"smith"_s), 2);
        row("composer and title", terms(u"Smith"_s, {}, {}, {}, u"Case"_s), 2);
        row("src", terms({}, {}, u"Usr"_s), 20);
        row("src in another case", terms({}, {}, u"usr"_s), 20);
        row("src, a prefix of the code", terms({}, {}, u"Us"_s), 0);
        // A whole src code is compared as one word: the equality knows no wildcard.
        row("src, wildcard", terms({}, {}, u"U_r"_s), 0);
        row("book", terms({}, {}, {}, u"Recital Pieces"_s), 10);
        row("book and src", terms({}, {}, u"Usr"_s, u"Gig"_s), 10);
        row("book and composer", terms(u"smith"_s, {}, {}, u"Recital"_s), 2);
        row("book that no row has", terms({}, {}, {}, u"Nothing Here"_s), 0);
    }
    void same_results()
    {
        QFETCH(QStringList, terms);
        QFETCH(qint64, count);
        open(m_built);
        const Outcome with = search(terms);
        open(m_without);
        const Outcome without = search(terms);
        QCOMPARE(with.rows, without.rows);
        QCOMPARE(with.count, without.count);
        if (count >= 0)
            QCOMPARE(with.count, count);
        QCOMPARE(qint64(with.rows.size()), with.count);
    }

    // The builder keeps each word of a composer or lyricist once per row and
    // column: the pieces between single blanks, empty ones left out.
    void word_table_rows()
    {
        auto conn = DbConnection::open_sqlite(m_built);
        QVERIFY(conn);
        DbCursor *c = conn->cursor(false);
        c->execute(u"SELECT title_words.col, title_words.word FROM title_words "
                   "JOIN titles ON titles.rowid = title_words.rid "
                   "WHERE titles.local = 'My Gig Binder' AND titles.title_id = "
                   "(SELECT title_id FROM titles_distinct WHERE title = 'Blank Song') "
                   "ORDER BY title_words.col, title_words.word"_s);
        QStringList words;
        for (const DbRow &r : c->fetchall())
            words << r.value(0).toString() % u':' % r.value(1).toString();
        QCOMPARE(words, (QStringList{u"0:Lou"_s, u"0:Mary"_s, u"1:Tab\tBed"_s}));
        c->execute(u"SELECT COUNT(*) FROM title_words JOIN titles ON titles.rowid = "
                   "title_words.rid WHERE titles.local = 'My Gig Binder' AND title_words.col = 0 "
                   "AND title_words.word = 'smith'"_s);
        QCOMPARE(c->fetchall().front().value(0).toInt(), 2); // Case Song and Plain Song
    }
};

QTEST_GUILESS_MAIN(TestSearchWordTable)
#include "test_search_word_table.moc"
