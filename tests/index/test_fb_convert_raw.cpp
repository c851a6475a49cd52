// The raw-index conversion run over the shipped sources: every configured
// converter as a child process of the real executable, its merged output echoed
// under its "Processing:" line, and a broken source that fails the run only after
// every other source has been converted.

#include "core/Store.h"
#include "core/tw_services.h"
#include "index/fb_convert_raw.h"
#include "tests/index/tools_fixture.h"
#include "tests/support/capture_streams.h"
#include "tests/support/run_tool.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using tw_test::Outcome;
using tw_test::run_captured;
using namespace tools_fixture;

namespace {

const QStringList template_order = {u"Orvalle"_s,   u"Velk"_s,           u"Buffalo"_s,
                                    u"Dunthorpe"_s, u"Skrivarna"_s,      u"Brenmoor"_s,
                                    u"StompBox"_s,  u"ExtractedIndex"_s, u"User"_s};

// The output of one converter run on its own, standard error merged.
QString direct_output(const QString &command, const QString &conf, const QString &data)
{
    const tw_test::Run r = tw_test::run_exe({command, conf, data}, tw_test::RunSetup().merged());
    return r.timed_out ? u"<timeout>"_s : r.out;
}

// Splits the run's output into (folder, block) at its "Processing: " lines.
QList<std::pair<QString, QString>> blocks(const QString &out, QString *tail)
{
    static const QRegularExpression heading(u"^Processing: (.*)\n"_s,
                                            QRegularExpression::MultilineOption);
    QList<std::pair<QString, QString>> found;
    QRegularExpressionMatchIterator it = heading.globalMatch(out);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches << it.next();
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const qsizetype start = matches[i].capturedEnd();
        const qsizetype end = i + 1 < matches.size() ? matches[i + 1].capturedStart() : out.size();
        found.append({matches[i].captured(1), out.mid(start, end - start)});
    }
    if (tail)
        *tail = QString();
    return found;
}

} // namespace

class TestFbConvertRaw : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void command_name_data();
    void command_name();
    void shipped_sources();
    void broken_source_fails_after_the_others();
    void mark_that_cannot_be_taken_away_stops_the_run();

private:
    std::unique_ptr<Dirs> m_dirs;
    // Made once the package data is chosen.
    std::unique_ptr<Services> m_services;
    Config *m_conf = nullptr;
};

void TestFbConvertRaw::initTestCase()
{
    use_source_package_data();
    m_dirs = std::make_unique<Dirs>();
    m_services = std::make_unique<Services>();
    m_services->start(m_dirs->conf, m_dirs->data);
    m_conf = &m_services->conf();
    m_conf->get_config();
    m_conf->set_class_variables();
    // The children are the real executable, not this test program.
    Store().set(u"program_executable"_s, QStringLiteral(TW_EXE));
    QCOMPARE(fb_convert_raw::program_executable(), QStringLiteral(TW_EXE));
}

void TestFbConvertRaw::command_name_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("template") << u"./do_orvalle"_s << u"do_orvalle"_s;
    QTest::newRow("bare") << u"do_velk"_s << u"do_velk"_s;
    QTest::newRow("twice") << u"././do_user"_s << u"do_user"_s;
    QTest::newRow("inside") << u"bin/./do_user"_s << u"bin/do_user"_s;
}

void TestFbConvertRaw::command_name()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QCOMPARE(fb_convert_raw::command_name(command), name);
}

// Nine "Processing:" lines in [Source] order, each followed by exactly what that
// converter prints when run on its own, and an empty line; status 0.
void TestFbConvertRaw::shipped_sources()
{
    QCOMPARE(m_conf->get_sources(), template_order);
    const QString index_dir = m_dirs->data % u"/Music-Index"_s;
    QVERIFY(!fb_convert_raw::conversion_finished(index_dir));
    Outcome r;
    int status = -1;
    r = run_captured([&] { status = convert_raw_source(m_dirs->conf, m_dirs->data); });
    QCOMPARE(r.err, QString());
    const auto found = blocks(r.out, nullptr);
    QStringList folders;
    for (const auto &[folder, block] : found)
        folders << folder;
    QCOMPARE(folders, template_order);
    QVERIFY2(status == 0, qPrintable(r.out.right(2000)));
    // The run left its mark, which no book reader takes for a book.
    QVERIFY(fb_convert_raw::conversion_finished(index_dir));
    QCOMPARE(fb_convert_raw::finished_mark(index_dir), index_dir % u"/.conversion-finished"_s);

    for (const auto &[folder, block] : found) {
        const QString command = u"do_"_s % folder.toLower();
        QVERIFY2(block.endsWith(u"\n\n"_s) || block == u"\n"_s,
                 qPrintable(folder % u": "_s % block));
        QCOMPARE(block.chopped(1), direct_output(command, m_dirs->conf, m_dirs->data));
    }
    // Every source's Music-Index files are there.
    const QStringList books =
        QDir(m_dirs->data % u"/Music-Index"_s).entryList({u"*.json.gz"_s}, QDir::Files);
    for (const QString &src : {u"Orv"_s, u"Vlk"_s, u"Buf"_s, u"Dnt"_s, u"Skr"_s, u"Brm"_s, u"Stm"_s,
                               u"Ext"_s, u"Usr"_s}) {
        QVERIFY2(std::any_of(books.begin(), books.end(),
                             [&src](const QString &b) { return b.startsWith(src % u'-'); }),
                 qPrintable(src % u": "_s % books.join(u' ')));
    }
}

// A source whose command is no converter: the child prints the entry's message and
// ends with 1; the sources after it still run, and the run names it and gives 1.
void TestFbConvertRaw::broken_source_fails_after_the_others()
{
    QString text = read_text(m_dirs->config_file());
    const qsizetype at = text.indexOf(u"[[Velk]]"_s);
    QVERIFY(at > 0);
    text.insert(at, u"[[Broken]]\nsrc = Brk\nfolder = Broken\ncommand = ./do_nonesuch\n\n"_s);
    write_text(m_dirs->config_file(), text);
    m_conf->get_config();
    m_conf->set_class_variables();

    int status = -1;
    const Outcome r =
        run_captured([&] { status = convert_raw_source(m_dirs->conf, m_dirs->data); });
    QCOMPARE(status, 1);
    const auto found = blocks(r.out, nullptr);
    QStringList folders;
    for (const auto &[folder, block] : found)
        folders << folder;
    QStringList expected = template_order;
    expected.insert(1, u"Broken"_s);
    QCOMPARE(folders, expected);
    QCOMPARE(found[1].second, u"ERROR: Unexpected command 'do_nonesuch' in tarnstart\n\n"_s);
    // The last source's block ends with the run's verdict.
    QVERIFY2(r.out.endsWith(u"\n\nERROR: Conversion failed for 1 of 10 sources: Broken\n"_s),
             qPrintable(r.out.right(300)));
    // A run with failures has ended all the same: the start does not repeat it.
    QVERIFY(fb_convert_raw::conversion_finished(m_dirs->data % u"/Music-Index"_s));
}

// The mark goes when a run begins, so that a run killed part-way leaves a folder
// that is seen as unfinished; a mark that cannot be taken away would hide that,
// so nothing is converted.
void TestFbConvertRaw::mark_that_cannot_be_taken_away_stops_the_run()
{
    const QString mark = fb_convert_raw::finished_mark(m_dirs->data % u"/Music-Index"_s);
    QVERIFY(QFile::remove(mark));
    QVERIFY(QDir().mkpath(mark % u"/inside"_s));
    int status = -1;
    const Outcome r =
        run_captured([&] { status = convert_raw_source(m_dirs->conf, m_dirs->data); });
    QDir(mark).removeRecursively();
    QCOMPARE(status, 1);
    QCOMPARE(r.out, u"ERROR: Cannot remove '"_s % mark %
                        u"': a conversion that did not finish would not be noticed; nothing "
                        u"converted\n"_s);
}

QTEST_GUILESS_MAIN(TestFbConvertRaw)
#include "test_fb_convert_raw.moc"
