// The demo set generator (tw_demo, run by scripts/make-demo) as a child process: the
// set it makes is checked against the program's own look-ups (a sheet's page, a
// sheet's titles, the start's checks) and against what mutool reads in its PDFs.

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_io.h"
#include "core/tw_services.h"
#include "index/fb_convert_raw.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>

using namespace Qt::StringLiterals;
using tw_test::Run;

namespace {

struct MapLine {
    QString canonical;
    QString file;
};

// The shipped example map, read here on its own.
QList<MapLine> example_map()
{
    const QString text = tw_test::read_text(
        QStringLiteral(TW_SOURCE_DIR "/package-data/Canonical/Example-Canonical2File.txt"));
    QList<MapLine> lines;
    for (const QString &raw : text.split(u'\n')) {
        const QStringList fields = raw.split(u'|');
        if (fields.size() == 2 && !raw.trimmed().startsWith(u'#'))
            lines.append({fields[0].trimmed(), fields[1].trimmed()});
    }
    return lines;
}

Run make_demo(const QString &dir)
{
    return tw_test::run_program(QStringLiteral(TW_MAKE_DEMO),
                                {u"--exe"_s, QStringLiteral(TW_EXE), dir});
}

// The PDF files under a folder, relative to it, sorted.
QStringList pdf_files(const QString &root)
{
    QStringList files;
    QDirIterator it(root, {u"*.pdf"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QString page_text(const QString &pdf, int page)
{
    const Run r = tw_test::run_program(
        u"mutool"_s, {u"draw"_s, u"-F"_s, u"txt"_s, u"-o"_s, u"-"_s, pdf, QString::number(page)});
    return r.status == 0 ? r.out : u"mutool failed: "_s % r.err;
}

int pdf_pages(const QString &pdf)
{
    const Run r = tw_test::run_program(u"mutool"_s, {u"info"_s, pdf});
    const QRegularExpressionMatch m =
        QRegularExpression(u"^Pages: (\\d+)$"_s, QRegularExpression::MultilineOption).match(r.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// What the sample index puts on one page of a book, by the program's own look-ups.
struct OnPage {
    QStringList sheets; // "src local sheet", for the messages
    QStringList titles;
};

bool complete_set(const QString &dir)
{
    return QFileInfo(dir % u"/.demo-complete"_s).isFile() &&
           pdf_files(dir % u"/books"_s).size() == example_map().size() &&
           QFileInfo(dir % u"/data/Tarnwick.db"_s).isFile();
}

} // namespace

class TestMakeDemo : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_demo;
    Services m_services;
    std::unique_ptr<DbConnection> m_db;

    // The pages of a book as the program finds them: every sheet that an index
    // source of the book lists, turned into its page.
    std::map<int, OnPage> pages_of(const QString &canonical)
    {
        DbCursor *cursor = m_db->cursor(true);
        cursor->execute(u"SELECT DISTINCT titles.src AS src, titles.local AS local, "
                        "titles.sheet AS sheet FROM titles JOIN local2canonical "
                        "ON local2canonical.src = titles.src "
                        "AND local2canonical.local = titles.local "
                        "WHERE local2canonical.canonical = ?"_s,
                        {canonical});
        std::map<int, OnPage> pages;
        FB *fb = Store().fb();
        for (const DbRow &row : cursor->fetchall()) {
            const QString src = row[u"src"_s].toString();
            const QString local = row[u"local"_s].toString();
            const QString sheet = row[u"sheet"_s].toString();
            const std::optional<QString> page = fb->get_page_from_sheet(sheet, src, local);
            if (!page)
                continue;
            OnPage &on = pages[page->toInt()];
            on.sheets << src % u' ' % local % u' ' % sheet;
            on.titles << fb->get_titles_from_sheet(sheet, src, local);
        }
        return pages;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_demo = m_dir.filePath(u"demo"_s);
        const Run r = make_demo(m_demo);
        QVERIFY2(r.status == 0, qPrintable(r.out % r.err));
        QVERIFY2(r.out.contains(u"The demo set is ready in "_s % m_demo), qPrintable(r.out));

        m_services.start(m_demo % u"/config"_s, m_demo % u"/data"_s);
        Config &conf = *Store().conf();
        conf.get_config();
        conf.set_class_variables();
        fb_utils::set_driver(u"sqlite"_s);
        m_db = DbConnection::open_sqlite(m_demo % u"/data/Tarnwick.db"_s);
        Store().fb()->set_database(DbConnection::open_sqlite(m_demo % u"/data/Tarnwick.db"_s));
    }

    void one_pdf_per_example_book()
    {
        QStringList expected;
        for (const MapLine &line : example_map())
            expected << line.file;
        expected.sort();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(pdf_files(m_demo % u"/books"_s), expected);
    }

    // The cover browser's thumbnails are built with the set: one per book, named by
    // the MD5 of the path as the browser lists it, each 200 pixels wide.
    void one_cover_per_book()
    {
        const QString thumbnails = m_demo % u"/data/Thumbnails"_s;
        int found = 0;
        for (const MapLine &line : example_map()) {
            const QString listed = m_demo % u"/books/./"_s % line.file;
            const QByteArray md5 =
                QCryptographicHash::hash(listed.toUtf8(), QCryptographicHash::Md5).toHex();
            const QImage cover(thumbnails % u'/' % QString::fromLatin1(md5) % u".png"_s);
            if (!cover.isNull() && cover.width() == 200)
                ++found;
            else
                qWarning("no cover for %s (%s)", qPrintable(line.file), qPrintable(listed));
        }
        QCOMPARE(found, int(example_map().size()));
        QCOMPARE(QDir(thumbnails).entryList({u"*.png"_s}, QDir::Files).size(), found);
    }

    // The start on the set does no first start: every check that would make it do
    // one passes, and the configuration points at the books and the example map.
    void configuration_in_force()
    {
        Config &conf = *Store().conf();
        QVERIFY(conf.check_config_directory().ok);
        QVERIFY(conf.check_user_data_dir().ok);
        QVERIFY(conf.check_hostname_config().ok);
        QVERIFY2(conf.check_confdir_content().ok,
                 qPrintable(conf.check_confdir_content().findings.join(u'\n')));
        QVERIFY(conf.check_music_index_dir().ok);
        QVERIFY(fb_convert_raw::conversion_finished(conf.val_text(u"music_index_dir"_s)));
        QVERIFY(conf.check_database(u"sqlite"_s).ok);

        QCOMPARE(conf.val_text(u"music_file_root"_s), m_demo % u"/books"_s);
        const QStringList maps = conf.val_list(u"canonical2file"_s);
        QCOMPARE(maps.size(), 1);
        QCOMPARE(tw_test::read_bytes(maps.first()),
                 tw_test::read_bytes(QStringLiteral(
                     TW_SOURCE_DIR "/package-data/Canonical/Example-Canonical2File.txt")));
    }

    // A search lists only titles whose book maps to a file: the demo database has
    // such titles for every example book, and the builder counted each book's pages.
    void database_lists_mapped_titles()
    {
        DbCursor *cursor = m_db->cursor(true);
        for (const MapLine &line : example_map()) {
            cursor->execute(u"SELECT COUNT(*) FROM titles JOIN local2canonical "
                            "ON local2canonical.src = titles.src "
                            "AND local2canonical.local = titles.local "
                            "JOIN canonical2file "
                            "ON canonical2file.canonical = local2canonical.canonical "
                            "WHERE canonical2file.canonical = ? AND canonical2file.file = ?"_s,
                            {line.canonical, line.file});
            QVERIFY2(cursor->fetchone()->value(0).toInt() > 0, qPrintable(line.canonical));
            cursor->execute(u"SELECT page_count FROM page_count WHERE file = ?"_s, {line.file});
            const std::optional<DbRow> count = cursor->fetchone();
            QVERIFY2(count && count->value(0).toInt() > 0, qPrintable(line.file));
        }
    }

    // Each title with "Blue" in it has its tune as audio and as MIDI, found by the
    // scans through the roots the configuration names, the MIDI file with its
    // composer from the notes file.
    void media_of_blue_titles()
    {
        const Config &conf = *Store().conf();
        const QString audio_root = conf.val_text(u"audio_file_root"_s);
        const QString midi_root = conf.val_text(u"midi_file_root"_s);
        QCOMPARE(audio_root, m_demo % u"/media/audio"_s);
        QCOMPARE(midi_root, m_demo % u"/media/midi"_s);

        DbCursor *cursor = m_db->cursor(true);
        const auto column = [&](const QString &sql) {
            cursor->execute(sql);
            QStringList values;
            for (const DbRow &row : cursor->fetchall())
                values << row.value(0).toString();
            return values;
        };
        const QStringList titles =
            column(u"SELECT title FROM titles_distinct WHERE title LIKE '%Blue%' ORDER BY title"_s);
        QVERIFY(titles.size() >= 4);
        QCOMPARE(column(u"SELECT title FROM audio_files ORDER BY title"_s), titles);
        QCOMPARE(column(u"SELECT title FROM midi_files ORDER BY title"_s), titles);
        QCOMPARE(column(u"SELECT DISTINCT composer FROM midi_files"_s),
                 QStringList{u"Tarnwick Demo"_s});
        for (const QString &file : column(u"SELECT file FROM audio_files"_s)) {
            // Header and a few seconds of 16-bit sound, not an empty stub.
            QVERIFY2(QFileInfo(audio_root % u'/' % file).size() > 100'000, qPrintable(file));
        }
        for (const QString &file : column(u"SELECT file FROM midi_files"_s)) {
            QVERIFY2(tw_test::read_bytes(midi_root % u'/' % file).startsWith("MThd"),
                     qPrintable(file));
        }
    }

    void book_pages_data()
    {
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QString>("file");
        for (const MapLine &line : example_map())
            QTest::newRow(qPrintable(line.canonical)) << line.canonical << line.file;
    }

    // Each book has as many pages as its highest indexed page; its last page, the
    // busiest one and a page before the first indexed one show their book, their
    // number and exactly the titles that the program's look-ups put there.
    void book_pages()
    {
        QFETCH(QString, canonical);
        QFETCH(QString, file);
        const std::map<int, OnPage> pages = pages_of(canonical);
        QVERIFY2(!pages.empty(), qPrintable(canonical));
        const QString pdf = m_demo % u"/books/"_s % file;
        const int last = pages.rbegin()->first;
        QCOMPARE(pdf_pages(pdf), last);

        QList<int> sample{last};
        const auto busiest = std::max_element(pages.begin(), pages.end(), [](auto &a, auto &b) {
            return a.second.titles.size() < b.second.titles.size();
        });
        sample << busiest->first;
        if (pages.begin()->first > 1)
            sample << 1;

        for (const int page : sample) {
            const QString text = page_text(pdf, page);
            const QString where = canonical % u" page "_s % QString::number(page) % u":\n"_s % text;
            QVERIFY2(text.contains(canonical), qPrintable(where));
            QVERIFY2(text.contains(QRegularExpression(u"^Page "_s % QString::number(page) % u"$"_s,
                                                      QRegularExpression::MultilineOption)),
                     qPrintable(where));
            const auto found = pages.find(page);
            const QStringList here = found == pages.end() ? QStringList() : found->second.titles;
            // Titles are whole lines: a title that is part of another is no match.
            const QStringList lines = text.split(u'\n');
            for (const QString &title : here)
                QVERIFY2(lines.contains(title), qPrintable(title % u" missing on "_s % where));
            // A title of a neighbouring page only is not printed here.
            for (const int other : {page - 1, page + 1}) {
                const auto near = pages.find(other);
                if (near == pages.end())
                    continue;
                for (const QString &title : near->second.titles) {
                    if (!here.contains(title))
                        QVERIFY2(!lines.contains(title),
                                 qPrintable(title % u" of page "_s % QString::number(other) %
                                            u" on "_s % where));
                }
            }
        }
    }

    // A second run on the complete set changes nothing and says so.
    void second_run_does_nothing()
    {
        const QStringList kept{u"/data/Tarnwick.db"_s, u"/config/tarnwick_qt.conf"_s,
                               u"/books/"_s + example_map().first().file};
        QList<QDateTime> times;
        for (const QString &path : kept)
            times << QFileInfo(m_demo % path).lastModified();
        const Run r = make_demo(m_demo);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(u"is complete; nothing to do"_s), qPrintable(r.out));
        for (qsizetype i = 0; i < kept.size(); ++i)
            QCOMPARE(QFileInfo(m_demo % kept[i]).lastModified(), times[i]);
    }

    // A run killed while the builds run leaves a set that the next run makes again.
    void interrupted_run_is_made_again()
    {
        const QString dir = m_dir.filePath(u"interrupted"_s);
        {
            tw_io::Child child;
            QVERIFY(child.start(QStringLiteral(TW_MAKE_DEMO),
                                {u"--exe"_s, QStringLiteral(TW_EXE), dir}));
            const QDeadlineTimer deadline(60'000);
            while (!QFileInfo::exists(dir % u"/config/tarnwick_qt.conf"_s) &&
                   !deadline.hasExpired())
                QThread::msleep(2);
            child.signal_group(SIGKILL);
            child.process().waitForFinished(10'000);
        }
        QVERIFY(!complete_set(dir));

        const Run r = make_demo(dir);
        QVERIFY2(r.status == 0, qPrintable(r.out % r.err));
        QVERIFY2(r.out.contains(u"is not complete (a run was stopped); making it again"_s),
                 qPrintable(r.out));
        QVERIFY(complete_set(dir));
        // A book lost from a complete set makes it incomplete too.
        QVERIFY(QFile::remove(dir % u"/books/"_s % example_map().last().file));
        const Run again = make_demo(dir);
        QVERIFY2(again.status == 0 && again.out.contains(u"making it again"_s),
                 qPrintable(again.out % again.err));
        QVERIFY(complete_set(dir));
    }

    // A folder that holds anything but a demo set is never removed.
    void foreign_folder_left_alone()
    {
        const QString dir = m_dir.filePath(u"mine"_s);
        tw_test::write_text(dir % u"/notes.txt"_s, u"my own"_s);
        const Run r = make_demo(dir);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(u"holds no demo set; left as it is"_s), qPrintable(r.err));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"notes.txt"_s});
    }
};

QTEST_GUILESS_MAIN(TestMakeDemo)
#include "test_make_demo.moc"
