// The title-correction jobs on titles_distinct tables that the test writes, and the
// bounded Levenshtein distance against a plain full-table computation.

#include "core/Store.h"
#include "core/fb_utils.h"
#include "core/tw_services.h"
#include "index/build_tables/correction_jobs.h"
#include "index/build_tables/execute.h"
#include "tests/index/tools_fixture.h"
#include "tests/support/capture_streams.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using tw_test::Outcome;
using tw_test::run_captured;
using namespace tools_fixture;

namespace {

// Converts to UTF-32 so that one element is one character: a character outside the BMP takes two
// units in a QString but a single element here, and the distance functions count elements.
std::u32string u32(const QString &s)
{
    const QList<uint> ucs4 = s.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// The textbook full table, the reference for the banded one.
int full_levenshtein(const std::u32string &a, const std::u32string &b)
{
    // Only two rows of the table are kept: prev is the finished row for the first i - 1 characters
    // of a, cur the row being filled for i characters. The extra column stands for the empty
    // prefix of b.
    std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
    // Row zero: an empty prefix of a becomes j characters of b by j insertions.
    for (size_t j = 0; j <= b.size(); ++j)
        prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        // Column zero: i characters of a become the empty string by i deletions.
        cur[0] = static_cast<int>(i);
        // Each cell takes the cheapest of a deletion, an insertion, and a substitution that costs
        // nothing when the two characters are equal.
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min(
                {prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    // The last swap left the finished row in prev. With an empty a the loop never ran, so prev is
    // still row zero and the result is the length of b.
    return prev[b.size()];
}

// Titles that are all at least three edits apart from one another: each of the two
// letters of the index three times over.
QString filler(const QString &prefix, int i)
{
    // The index is written in base 26: 4 gives "aaaeee", 30 gives "bbbeee". It must stay below
    // 676, or the first letter runs past z.
    const QChar d1(u'a' + i / 26), d2(u'a' + i % 26);
    return prefix % QString(3, d1) % QString(3, d2);
}

// Replaces the whole table, so a test does not depend on the rows that an earlier one left. The
// titles are sorted first and title_id is the place in that order: "Solo" and "Autumn" get 1 and
// 0. An empty list leaves an empty table.
void write_titles(DbConnection &db, const QStringList &titles)
{
    run_sql(db,
            {u"DROP TABLE IF EXISTS titles_distinct"_s,
             u"CREATE TABLE titles_distinct (title VARCHAR(255), title_id INTEGER PRIMARY KEY)"_s});
    QStringList sorted = titles;
    std::sort(sorted.begin(), sorted.end());
    DbCursor *c = db.cursor(false);
    for (qsizetype i = 0; i < sorted.size(); ++i)
        c->execute(u"INSERT INTO titles_distinct (title, title_id) VALUES (?, ?)"_s,
                   {sorted[i], static_cast<int>(i)});
}

} // namespace

// The tests share one SQLite database and one data directory. Each test that uses them first
// writes the table or the file it needs, because listing_prints_the_pairs and
// the_corrections_query_fails leave titles_distinct dropped.
class TestFbCorrections : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void distance_data();
    void distance();
    void distance_matches_full_table();
    void second_path_data();
    void second_path();
    void near_duplicates_data();
    void near_duplicates();
    void listing_prints_the_pairs();
    void the_corrections_data();
    void the_corrections();
    void the_corrections_query_fails();

private:
    // Declared first and so destroyed last, after the connection and the services that were given
    // its paths.
    std::unique_ptr<Dirs> m_dirs;
    // Made once the package data is chosen.
    std::unique_ptr<Services> m_services;
    std::unique_ptr<DbConnection> m_db;
    QString b_file() const { return m_dirs->data % u"/Canonical/Corrections.B.txt"_s; }
};

void TestFbCorrections::initTestCase()
{
    use_source_package_data();
    m_dirs = std::make_unique<Dirs>();
    m_services = std::make_unique<Services>();
    m_services->start(m_dirs->conf, m_dirs->data);
    Config *conf = &m_services->conf();
    conf->get_config();
    conf->set_class_variables();
    // The driver is chosen before the connection opens. A failure here ends initTestCase, and
    // QtTest then runs none of the tests.
    QVERIFY(fb_utils::set_driver(u"sqlite"_s));
    m_db = DbConnection::open_sqlite(m_dirs->sqlite_file());
}

void TestFbCorrections::distance_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected"); // with the limit 2: 3 stands for "more than 2"

    QTest::newRow("equal") << u"Night Train"_s << u"Night Train"_s << 0;
    QTest::newRow("both empty") << QString() << QString() << 0;
    QTest::newRow("one empty, short") << QString() << u"ab"_s << 2;
    QTest::newRow("one empty, long") << QString() << u"abc"_s << 3;
    QTest::newRow("case counts") << u"Autumn Leaves"_s << u"Autumn leaves"_s << 1;
    QTest::newRow("insertion") << u"Blue Moon"_s << u"Blue Mooon"_s << 1;
    QTest::newRow("deletion at the start") << u"XBlue Moon"_s << u"Blue Moon"_s << 1;
    QTest::newRow("two substitutions") << u"River Theme 000"_s << u"River Theme 011"_s << 2;
    QTest::newRow("three substitutions") << u"River Theme 000"_s << u"River Theme 111"_s << 3;
    // There is no swap operation in this distance: turning "cd" into "dc" costs two edits, which
    // is still within the limit.
    QTest::newRow("transposition is two") << u"abcdef"_s << u"abdcef"_s << 2;
    QTest::newRow("length differs by three") << u"abcdefghij"_s << u"abcdefghijklm"_s << 3;
    // The real distance is far above the limit, yet the result is 3 as for "abc" against nothing:
    // beyond the limit the function returns limit + 1, not the distance.
    QTest::newRow("far apart") << u"All The Things You Are"_s << u"Body And Soul"_s << 3;
    QTest::newRow("characters, not UTF-16 units")
        << u"Caf\u00e9 \U0001D11E Blues"_s << u"Caf\u00e9 \U0001D11F Blues"_s << 1;
}

void TestFbCorrections::distance()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    // Both argument orders are asked, as the distance is symmetric: the longer string comes once
    // first and once second.
    QCOMPARE(correction_jobs::bounded_levenshtein(u32(a), u32(b), 2), expected);
    QCOMPARE(correction_jobs::bounded_levenshtein(u32(b), u32(a), 2), expected);
}

// Random strings over a small alphabet, so that distances fall on both sides of the
// limit; every limit from 0 to 4.
void TestFbCorrections::distance_matches_full_table()
{
    // The fixed seed gives the same strings in every run, so a reported mismatch can be
    // reproduced.
    QRandomGenerator rng(20260101);
    // The array also holds the terminating zero; bounded(4) draws 0 to 3 and so never picks it.
    const char32_t alphabet[] = U"abcA";
    for (int round = 0; round < 4000; ++round) {
        std::u32string a, b;
        const int la = static_cast<int>(rng.bounded(12));
        // The length of b differs from that of a by at most three either way and is held at zero:
        // la = 1 with a draw of 0 gives -2, hence 0.
        const int lb = std::max(0, la + static_cast<int>(rng.bounded(7)) - 3);
        for (int i = 0; i < la; ++i)
            a += alphabet[rng.bounded(4)];
        // Starting b as a prefix of a, or as a with letters added, makes the distance just the
        // difference in length. With up to three overwritten letters after that it is at most 6,
        // close to the limits under test.
        b = a.substr(0, std::min<size_t>(a.size(), static_cast<size_t>(lb)));
        while (b.size() < static_cast<size_t>(lb))
            b += alphabet[rng.bounded(4)];
        // An overwrite may hit the same place twice or put back the same letter, so the count is
        // only an upper bound on the edits. An empty b has no place to overwrite.
        for (int edits = static_cast<int>(rng.bounded(4)); edits > 0 && !b.empty(); --edits)
            b[rng.bounded(static_cast<quint32>(b.size()))] = alphabet[rng.bounded(4)];
        const int full = full_levenshtein(a, b);
        for (int limit = 0; limit <= 4; ++limit) {
            const int got = correction_jobs::bounded_levenshtein(a, b, limit);
            // The contract: the exact distance up to the limit, otherwise limit + 1. A full
            // distance of 5 must give 3 with limit 2. QFAIL leaves the function, so only the first
            // mismatch is reported.
            if (got != std::min(full, limit + 1))
                QFAIL(qPrintable(
                    u"'%1' '%2' limit %3: got %4, full %5"_s
                        .arg(QString::fromUcs4(a.data(), static_cast<qsizetype>(a.size())),
                             QString::fromUcs4(b.data(), static_cast<qsizetype>(b.size())))
                        .arg(limit)
                        .arg(got)
                        .arg(full)));
        }
    }
}

// The paths need not exist, as only their text counts. The last extension of the file name gives
// way to ".B.txt", and a name without one gets it appended; a dot in a folder name or at the start
// of the file name begins no extension.
void TestFbCorrections::second_path_data()
{
    QTest::addColumn<QString>("corrections");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default") << u"/d/Canonical/Corrections.txt"_s
                             << u"/d/Canonical/Corrections.B.txt"_s;
    QTest::newRow("last extension only") << u"/d/C/My.Fixes.text"_s << u"/d/C/My.Fixes.B.txt"_s;
    QTest::newRow("no extension") << u"/d/C/Fixes"_s << u"/d/C/Fixes.B.txt"_s;
    QTest::newRow("dot in a folder name") << u"/d/v1.2/Fixes"_s << u"/d/v1.2/Fixes.B.txt"_s;
    QTest::newRow("leading dot is a name") << u"/d/.fixes"_s << u"/d/.fixes.B.txt"_s;
}

void TestFbCorrections::second_path()
{
    QFETCH(QString, corrections);
    QFETCH(QString, expected);
    QCOMPARE(correction_jobs::second_corrections_path(corrections), expected);
}

void TestFbCorrections::near_duplicates_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("pairs");

    QTest::newRow("two titles of each other, printed both ways")
        << QStringList{u"Autumn Leaves"_s, u"Autumn leaves"_s}
        << QStringList{u"Autumn Leaves | Autumn leaves"_s, u"Autumn leaves | Autumn Leaves"_s};
    QTest::newRow("nine characters are never compared")
        << QStringList{u"Blue Moon"_s, u"Blue Moan"_s} << QStringList{};
    QTest::newRow("ten characters are")
        << QStringList{u"Blue Moons"_s, u"Blue Moans"_s}
        << QStringList{u"Blue Moans | Blue Moons"_s, u"Blue Moons | Blue Moans"_s};
    // Sorted, 000 and 011 are two edits apart, 011 and 111 one, 000 and 111 three. So 111 can only
    // go with 011, although 011 itself is listed under 000. Each title appears once on the left.
    QTest::newRow("a third title similar only to an alternate goes with it")
        << QStringList{u"River Theme 000"_s, u"River Theme 011"_s, u"River Theme 111"_s}
        << QStringList{u"River Theme 000 | River Theme 011"_s,
                       u"River Theme 011 | River Theme 000"_s,
                       u"River Theme 111 | River Theme 011"_s};
    QTest::newRow("three edits apart")
        << QStringList{u"River Theme 000"_s, u"River Theme 111"_s} << QStringList{};

    // Fifty titles lie between the first pair (offset 51: out of reach), 49 between
    // the second (offset 50: in reach).
    QStringList window{u"Misty Morning X"_s, u"Misty Morning Y"_s, u"Night Walk A"_s,
                       u"Night Walk B"_s};
    // These sort directly after "Misty Morning X" and before "Misty Morning Y", which puts them
    // between the pair. Each is seven edits longer than the first title and so forms no pair of
    // its own.
    for (int i = 0; i < 50; ++i)
        window << filler(u"Misty Morning X "_s, i);
    for (int i = 0; i < 49; ++i)
        window << filler(u"Night Walk A "_s, i);
    QTest::newRow("the window reaches fifty titles each way")
        << window
        << QStringList{u"Night Walk A | Night Walk B"_s, u"Night Walk B | Night Walk A"_s};

    // 120 titles: a pair at the very start, one in the middle and one among the last
    // fifty, which the listing must not miss.
    QStringList many;
    for (int i = 0; i < 117; ++i)
        many << filler(u"Filler Song "_s, i);
    // "Aardvark" sorts before the fillers and "Zydeco" after them, so the two pairs stand at the
    // very ends of the sorted list.
    many << u"Aardvark Blues"_s << u"Aardvark Bluez"_s;
    many << u"Filler Song aaaeeex"_s; // one edit from the filler of index 4
    many << u"Zydeco Two Step"_s << u"Zydeco Two Stop"_s;
    QTest::newRow("pairs at the start, in the middle and among the last fifty")
        << many << QStringList{u"Aardvark Blues | Aardvark Bluez"_s,
                               u"Aardvark Bluez | Aardvark Blues"_s,
                               u"Filler Song aaaeee | Filler Song aaaeeex"_s,
                               u"Filler Song aaaeeex | Filler Song aaaeee"_s,
                               u"Zydeco Two Step | Zydeco Two Stop"_s,
                               u"Zydeco Two Stop | Zydeco Two Step"_s};
}

void TestFbCorrections::near_duplicates()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, pairs);
    // The comparison window runs over neighbours in the list, so the titles must be in order, as
    // the job gets them from its ORDER BY. The expected pairs follow the same order: "Autumn
    // Leaves" comes before "Autumn leaves" because capitals sort first.
    std::sort(titles.begin(), titles.end());
    QStringList got;
    for (const auto &[title, primary] : correction_jobs::near_duplicate_pairs(titles))
        got << title % u" | "_s % primary;
    QCOMPARE(got, pairs);
}

// The job reads titles_distinct in the back end's order and prints the pairs; an
// absent table is reported by execute and lists nothing.
void TestFbCorrections::listing_prints_the_pairs()
{
    write_titles(*m_db, {u"Zydeco Two Stop"_s, u"Autumn leaves"_s, u"Zydeco Two Step"_s,
                         u"Autumn Leaves"_s, u"Solo"_s});
    DbCursor *dc = m_db->cursor(true);
    // A failing QCOMPARE in the lambda returns from the lambda only; the checks after it still
    // run.
    Outcome r = run_captured([&] { QCOMPARE(build_corrections_file(*dc, *m_db), 0); });
    QCOMPARE(r.out, u"Autumn Leaves | Autumn leaves\nAutumn leaves | Autumn Leaves\n"
                    "Zydeco Two Step | Zydeco Two Stop\nZydeco Two Stop | Zydeco Two Step\n"_s);
    QCOMPARE(r.err, QString());

    run_sql(*m_db, {u"DROP TABLE titles_distinct"_s});
    // Read just before the run, since the test checks the increase by one and not an absolute
    // count.
    const int failures = build_tables::failure_count();
    // The job returns 0 even though its query fails; the failure shows only in the error text and
    // in the counter.
    r = run_captured([&] { QCOMPARE(build_corrections_file(*dc, *m_db), 0); });
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(u"       ERROR on execute(), type: DbError, value: "_s),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(u"\n  Txt: SELECT title FROM titles_distinct ORDER BY TITLE\n"
                            "  Called from: build_corrections_file, line: "_s),
             qPrintable(r.err));
    QCOMPARE(build_tables::failure_count(), failures + 1);
}

void TestFbCorrections::the_corrections_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("file");

    QTest::newRow("Night Train") << QStringList{u"The Night Train"_s, u"Night Train"_s}
                                 << u"Night Train | The Night Train\n"_s;
    QTest::newRow("The Night Train alone") << QStringList{u"The Night Train"_s} << QString();
    QTest::newRow("no titles") << QStringList{} << QString();
    // "Blue | Green" and its "The" form would otherwise make a pair. "The Red" stands on both
    // sides: it corrects nothing in its own line with "The The Red" but is the longer form of
    // "Red".
    QTest::newRow("titles with | are left out")
        << QStringList{u"Blue | Green"_s, u"The Blue | Green"_s, u"Blue"_s,       u"The Blue"_s,
                       u"Red"_s,          u"The Red"_s,          u"The The Red"_s}
        << u"Blue | The Blue\nRed | The Red\nThe Red | The The Red\n"_s;
    // Without its "The " the second title is "Night Train", which does not equal "night train", so
    // the file stays empty.
    QTest::newRow("case counts") << QStringList{u"night train"_s, u"The Night Train"_s}
                                 << QString();
    QTest::newRow("non-ASCII") << QStringList{u"Caf\u00e9"_s, u"The Caf\u00e9"_s}
                               << u"Caf\u00e9 | The Caf\u00e9\n"_s;
}

// The file is replaced whatever it held; a title with "|" would make a line with
// four fields that no converter can read.
void TestFbCorrections::the_corrections()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, file);
    QVERIFY(QFileInfo::exists(b_file())); // the shipped one, copied at first start
    // An old line that must be gone afterwards, also in the rows where no pair is found and the
    // file has to end up empty.
    write_text(b_file(), u"Old Title | The Old Title\n"_s);
    write_titles(*m_db, titles);
    DbCursor *dc = m_db->cursor(true);
    Outcome r = run_captured([&] { QCOMPARE(build_the_corrections_file(*dc, *m_db), 0); });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QString());
    QCOMPARE(read_text(b_file()), file);
    // No file with a further suffix after ".B.txt" may be left beside the result.
    QVERIFY(QDir(QFileInfo(b_file()).path()).entryList({u"*.B.txt.*"_s}, QDir::Files).isEmpty());
}

// The query runs first: when it fails the file of the last good run stays.
void TestFbCorrections::the_corrections_query_fails()
{
    write_text(b_file(), u"Old Title | The Old Title\n"_s);
    // The table may already be gone, as when this test runs alone on a new database, hence IF
    // EXISTS.
    run_sql(*m_db, {u"DROP TABLE IF EXISTS titles_distinct"_s});
    DbCursor *dc = m_db->cursor(true);
    Outcome r = run_captured([&] { QCOMPARE(build_the_corrections_file(*dc, *m_db), 0); });
    QVERIFY2(r.err.contains(u"  Called from: build_the_corrections_file, line: "_s),
             qPrintable(r.err));
    QCOMPARE(read_text(b_file()), u"Old Title | The Old Title\n"_s);
}

QTEST_GUILESS_MAIN(TestFbCorrections)
#include "test_correction_jobs.moc"
