// The set list on a bus of the test's own: the exact bytes of its file, loading and
// saving, damaged files set aside, Add, the moves and deletes, opening an entry,
// and saves that a kill -9 interrupts in a child process (this test program run
// again as the saver).

#include "search/tw_setlist.h"

#include "core/tw_io.h"
#include "tests/search/setlist_fixture.h"
#include "tests/support/capture_streams.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using setlist::Entry;
using setlist_fixture::Bench;
using setlist_fixture::entry;
using setlist_fixture::page_record;
using setlist_fixture::read_bytes;
using setlist_fixture::rows_text;
using setlist_fixture::text;
using setlist_fixture::write_bytes;
using tw_test::BusSpy;
using tw_test::MessageBox;
using tw_test::MessageRecorder;

namespace ss = search_signals;

namespace {

const char *const save_loop_variable = "TW_SETLIST_SAVE_LOOP";

// A fixture with what the layout must get right: titles outside ASCII (one beyond
// the BMP), the short escapes, DEL, a field without value, a page as a number and
// as a text, and an empty list.
setlist::Content fixture_content()
{
    Entry first = entry(u"Se\u00f1or \U0001D11E Blues"_s, 12, u"Fi"_s, u"Jazz/Real.pdf"_s);
    Entry second{u"Tab\there \"q\" \\ end\u007f"_s,
                 std::nullopt,
                 std::nullopt,
                 std::nullopt,
                 std::nullopt,
                 u"12"_s,
                 u"Fs"_s,
                 u"\u00c9lan.pdf"_s};
    return {u"Gig Caf\u00e9"_s, {{u"Gig Caf\u00e9"_s, {first, second}}, {u"Empty"_s, {}}}};
}

// The same content as the file writes it, kept as a file so that its bytes are
// what a reader of the tree sees (no final line end).
QByteArray fixture_file_bytes()
{
    return read_bytes(QStringLiteral(TW_TEST_DATA "/setlist/fixture.json"));
}

QStringList titles_of(const setlist::List *list)
{
    QStringList titles;
    if (list)
        for (const Entry &e : *list)
            titles << e.title;
    return titles;
}

// The lists of a file as "name: title,title; name: ..." with its current name.
QString file_summary(const QByteArray &bytes)
{
    const setlist::Parsed parsed = setlist::parse_file(bytes);
    if (!parsed.content)
        return u"unparsable: "_s % parsed.reason;
    QStringList lists;
    for (const auto &[name, list] : parsed.content->lists)
        lists << name % u": "_s % titles_of(&list).join(u',');
    return parsed.content->current % u" | "_s % lists.join(u"; "_s);
}

// The saver of the kill test: loads the file, then appends an entry and saves, over
// and over, until it is killed. A list that grows past 300 entries is emptied
// through the rows it selects, so the files stay of one size. The entries' numbers
// go up by one across every run, which the parent checks.
int run_save_loop(const QString &path)
{
    const Const constants;
    Config config(constants, QFileInfo(path).path(), QFileInfo(path).path());
    config.v[u"setlistfile"_s] = path;
    Store().set_service<Config>(u"conf"_s, &config);
    SigMan bus;
    Store().set_service(u"sigman"_s, &bus);
    bus.register_signal(text(ss::sig_setlist_table_data),
                        PayloadKinds{PayloadKind::Object, PayloadKind::Object});
    bus.register_signal(text(core_signals::sig_search_results), PayloadKinds{PayloadKind::Text});
    SetList list;
    list.initialize();
    const setlist::List *loop = list.get_sl_by_name(u"Loop"_s);
    int next = loop && !loop->empty() ? loop->back().title.section(u' ', 0, 0).toInt() + 1 : 0;
    const QString padding(400, u'x');
    tw_io::out_line(u"saving"_s);
    for (;; ++next) {
        list.setlist_save_to_table(u"Loop"_s,
                                   entry(QString::number(next) % u' ' % padding % u" \u00e9"_s));
        if (!list.setlist_save({}))
            return 1;
        while (list.get_sl_by_name(u"Loop"_s)->size() > 300) {
            list.setlist_table_row_clicked_full(0, false);
            list.setlist_delete();
        }
    }
}

} // namespace

class TestSetList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setlist_fixture::services(); }

    void the_file_has_the_exact_bytes_and_reads_back()
    {
        QCOMPARE(setlist::file_bytes(fixture_content()), fixture_file_bytes());
        const setlist::Parsed parsed = setlist::parse_file(fixture_file_bytes());
        QVERIFY2(parsed.content, qPrintable(parsed.reason));
        QCOMPARE(parsed.content->current, fixture_content().current);
        QCOMPARE(parsed.content->lists, fixture_content().lists);
        // The number stays a number and the text a text.
        QCOMPARE(parsed.content->lists[0].second[0].page.typeId(), QMetaType::Int);
        QCOMPARE(parsed.content->lists[0].second[1].page.typeId(), QMetaType::QString);
    }

    // Through the set list itself: what it loads it writes back byte for byte, and
    // it shows the current list on both choosers and in the table.
    void loading_and_saving_keep_the_file_and_fill_the_displays()
    {
        Bench bench;
        write_bytes(bench.path(), fixture_file_bytes());
        BusSpy names(bench.bus(), text(ss::sig_setlist_update_manage_select));
        BusSpy chosen(bench.bus(), text(ss::sig_setlist_select_add_select));
        BusSpy rows(bench.bus(), text(ss::sig_setlist_table_data), 2);
        MessageRecorder warnings(MessageBox::warn);
        MessageRecorder infos(MessageBox::info);
        SetList &list = bench.list();
        list.initialize();
        QCOMPARE(names.firsts(), (QVariantList{QStringList{u"Gig Caf\u00e9"_s, u"Empty"_s}}));
        QCOMPARE(chosen.firsts(), (QVariantList{u"Gig Caf\u00e9"_s}));
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows_text(rows.calls[0]),
                 QString(u"Se\u00f1or \U0001D11E Blues,Tab\there \"q\" \\ end\u007f|-"_s));
        // The two pages: the number and the text both show as 12.
        const QVariantList table = rows.calls[0].value(0).toList();
        QCOMPARE(table[0].toList().value(4), QVariant(12));
        QCOMPARE(table[1].toList().value(4), QVariant(u"12"_s));

        write_bytes(bench.path(), "spoilt");
        list.setlist_savex();
        QCOMPARE(read_bytes(bench.path()), fixture_file_bytes());
        QCOMPARE(warnings.texts, QStringList());
        QCOMPARE(infos.texts,
                 (QStringList{u"Saved title(s): \nTo setlist: 'Gig Caf\u00e9'\nIn file: '"_s %
                              bench.path() % u"'"_s}));
    }

    void a_first_start_file_and_a_missing_file()
    {
        // The first start's file: the empty list "Default", chosen, an empty table.
        {
            Bench bench;
            QFile::copy(setlist_fixture::services().conf().confdir % u"/Setlist.json"_s,
                        bench.path());
            BusSpy names(bench.bus(), text(ss::sig_setlist_update_add_select));
            BusSpy chosen(bench.bus(), text(ss::sig_setlist_select_manage_select));
            BusSpy rows(bench.bus(), text(ss::sig_setlist_table_data), 2);
            SetList &list = bench.list();
            list.initialize();
            QCOMPARE(names.firsts(), (QVariantList{QStringList{u"Default"_s}}));
            QCOMPARE(chosen.firsts(), (QVariantList{u"Default"_s}));
            QCOMPARE(rows_text(rows.calls.value(0)), u"|-"_s);
        }
        // No file: no lists, the name "Default", no warning; the first Add makes it.
        Bench bench;
        BusSpy names(bench.bus(), text(ss::sig_setlist_update_add_select));
        MessageRecorder warnings(MessageBox::warn);
        MessageRecorder infos(MessageBox::info);
        SetList &list = bench.list();
        list.initialize();
        QCOMPARE(names.firsts(), (QVariantList{QStringList()}));
        QCOMPARE(list.current_setlist_name(), u"Default"_s);
        list.setlist_current_data(page_record({u"Solar"_s}, u"R.pdf"_s));
        list.setlist_add(u"Default"_s);
        QCOMPARE(file_summary(read_bytes(bench.path())), u"Default | Default: Solar"_s);
        QCOMPARE(warnings.texts, QStringList());
        QCOMPARE(QDir(bench.dir()).entryList(QDir::Files), QStringList{u"Setlist.json"_s});
    }

    void a_damaged_file_is_set_aside_and_reported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("bad_exists");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{\"current\": \"A\", \"setlist\": {") << false
                                  << false << u"not JSON"_s;
        QTest::newRow("not an object")
            << QByteArray("[\"current\", \"setlist\"]") << false << false << u"not a JSON object"_s;
        QTest::newRow("lacks current") << QByteArray("{\"setlist\": {\"A\": []}}") << false << true
                                       << u"no \"current\" member"_s;
        QTest::newRow("lacks setlist")
            << QByteArray("{\"current\": \"A\"}") << false << false << u"no \"setlist\" member"_s;
        QTest::newRow("setlist no object") << QByteArray("{\"current\": \"A\", \"setlist\": []}")
                                           << false << false << u"\"setlist\" is not an object"_s;
        QTest::newRow("entry no object")
            << QByteArray("{\"current\": \"A\", \"setlist\": {\"A\": [3]}}") << false << false
            << u"an entry of the set list \"A\" is not an entry"_s;
        QTest::newRow("not UTF-8") << QByteArray("{\"current\": \"Caf\xe9\", \"setlist\": {}}")
                                   << false << false << u"not JSON"_s;
        // The test runs as root, for whom no permission bit makes a file unreadable:
        // a folder in the file's place cannot be read as one either.
        QTest::newRow("unreadable") << QByteArray() << true << false << u"not a regular file"_s;
    }
    void a_damaged_file_is_set_aside_and_reported()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, folder);
        QFETCH(bool, bad_exists);
        QFETCH(QString, reason);
        Bench bench;
        if (folder)
            QDir().mkpath(bench.path());
        else
            write_bytes(bench.path(), bytes);
        if (bad_exists)
            write_bytes(bench.path() % u".bad"_s, "an earlier one");
        const QString aside = bench.path() % (bad_exists ? u".bad.1"_s : u".bad"_s);

        MessageRecorder warnings(MessageBox::warn);
        MessageRecorder infos(MessageBox::info);
        BusSpy names(bench.bus(), text(ss::sig_setlist_update_add_select));
        SetList &list = bench.list();
        list.initialize();
        QCOMPARE(warnings.texts.size(), 1);
        const QString warning = warnings.texts[0];
        QVERIFY2(warning.contains(u"'"_s % bench.path() % u"'"_s), qPrintable(warning));
        QVERIFY2(warning.contains(u"'"_s % aside % u"'"_s), qPrintable(warning));
        QVERIFY2(warning.contains(reason.toHtmlEscaped()), qPrintable(warning));
        QCOMPARE(names.firsts(), (QVariantList{QStringList()}));
        QVERIFY(!QFileInfo::exists(bench.path()));

        // The next Add writes a new file; what was set aside keeps its bytes.
        list.setlist_current_data(page_record({u"Solar"_s}, u"R.pdf"_s));
        list.setlist_add(u"Gig"_s);
        QCOMPARE(file_summary(read_bytes(bench.path())), u"Gig | Gig: Solar"_s);
        if (folder)
            QVERIFY(QFileInfo(aside).isDir());
        else
            QCOMPARE(read_bytes(aside), bytes);
        if (bad_exists)
            QCOMPARE(read_bytes(bench.path() % u".bad"_s), QByteArray("an earlier one"));
        QCOMPARE(warnings.texts.size(), 1);
    }

    // A damaged file that cannot be moved away stays, and nothing is saved over it.
    void a_damaged_file_that_cannot_be_set_aside_blocks_saving()
    {
        Bench bench;
        const QString folder = bench.dir() % u"/ro"_s;
        QDir().mkpath(folder);
        const QString path = folder % u"/Setlist.json"_s;
        write_bytes(path, "damaged");
        setlist_fixture::services().conf().v[u"setlistfile"_s] = path;
        // A folder whose entries cannot change, even for root: a bind-free way is
        // a file system attribute, not available everywhere; skip where it is not.
        if (QProcess::execute(u"chattr"_s, {u"+i"_s, folder}) != 0)
            QSKIP("chattr +i is not available here");
        MessageRecorder warnings(MessageBox::warn);
        SetList &list = bench.list();
        list.initialize();
        list.setlist_savex();
        QProcess::execute(u"chattr"_s, {u"-i"_s, folder});
        QCOMPARE(warnings.texts.size(), 2);
        QVERIFY(warnings.texts[0].contains(u"could not be set aside"_s));
        QVERIFY(warnings.texts[1].contains(u"were not saved"_s));
        QCOMPARE(read_bytes(path), QByteArray("damaged"));
    }

    void add_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("file");         // what the file holds after the Adds
        QTest::addColumn<QString>("table");        // the last table refill
        QTest::addColumn<QVariantList>("selects"); // both choosers' selections
        QTest::addColumn<QString>("info");
        QTest::addColumn<QList<int>>("tabs");
        const QString one = u"Saved title(s): 'A', 'B', 'C'\nTo setlist: '%1'"_s;
        QTest::newRow("three titles")
            << QStringList{u"A"_s, u"B"_s, u"C"_s} << u"Gig"_s << 1
            << u"Gig | Gig: X,A,B,C; Rehearsal: Y"_s << u"X,A,B,C|-"_s
            << QVariantList{u"Gig"_s, u"Gig"_s} << one.arg(u"Gig"_s) << QList<int>{MT::SetList};
        QTest::newRow("same page twice")
            << QStringList{u"A"_s} << u"Gig"_s << 2 << u"Gig | Gig: X,A,A; Rehearsal: Y"_s
            << u"X,A,A|-"_s << QVariantList{u"Gig"_s, u"Gig"_s, u"Gig"_s, u"Gig"_s}
            << u"Saved title(s): 'A'\nTo setlist: 'Gig'"_s << QList<int>{MT::SetList, MT::SetList};
        // Another existing list becomes current and shows with the entries at its end.
        QTest::newRow("another list")
            << QStringList{u"A"_s, u"B"_s, u"C"_s} << u"Rehearsal"_s << 1
            << u"Rehearsal | Gig: X; Rehearsal: Y,A,B,C"_s << u"Y,A,B,C|-"_s
            << QVariantList{u"Rehearsal"_s, u"Rehearsal"_s} << one.arg(u"Rehearsal"_s)
            << QList<int>{MT::SetList};
        // A new name: the list after all others, announced and chosen at once.
        QTest::newRow("new list") << QStringList{u"A"_s} << u"New \u00e9"_s << 1
                                  << u"New \u00e9 | Gig: X; Rehearsal: Y; New \u00e9: A"_s
                                  << u"A|-"_s
                                  << QVariantList{u"New \u00e9"_s, u"New \u00e9"_s, u"New \u00e9"_s,
                                                  u"New \u00e9"_s}
                                  << u"Saved title(s): 'A'\nTo setlist: 'New \u00e9'"_s
                                  << QList<int>{MT::SetList};
        // No titles: nothing added and no list made; the file is still written, the
        // current list stays, and nothing is selected.
        QTest::newRow("no titles")
            << QStringList{} << u"New"_s << 1 << u"Gig | Gig: X; Rehearsal: Y"_s << QString()
            << QVariantList{} << u"Saved title(s): \nTo setlist: 'Gig'"_s << QList<int>{};
    }
    void add()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, name);
        QFETCH(int, times);
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QVariantList, selects);
        QFETCH(QString, info);
        QFETCH(QList<int>, tabs);
        Bench bench;
        write_bytes(bench.path(), setlist::file_bytes({u"Gig"_s,
                                                       {{u"Gig"_s, {entry(u"X"_s)}},
                                                        {u"Rehearsal"_s, {entry(u"Y"_s)}}}}));
        SetList &list = bench.list();
        list.initialize();
        MessageRecorder infos(MessageBox::info);
        BusSpy rows(bench.bus(), text(ss::sig_setlist_table_data), 2);
        QVariantList selected;
        BusSpy add_select(bench.bus(), text(ss::sig_setlist_select_add_select), 1,
                          [&](const QVariantList &args) { selected << args.value(0); });
        BusSpy manage_select(bench.bus(), text(ss::sig_setlist_select_manage_select), 1,
                             [&](const QVariantList &args) { selected << args.value(0); });
        BusSpy names(bench.bus(), text(ss::sig_setlist_update_manage_select));
        list.setlist_current_data(page_record(titles, u"Jazz/Real.pdf"_s, 12));
        for (int i = 0; i < times; ++i)
            list.setlist_add(name);

        QCOMPARE(file_summary(read_bytes(bench.path())), file);
        QCOMPARE(rows.calls.isEmpty() ? QString() : rows_text(rows.calls.last()), table);
        if (name.startsWith(u"New \u00e9"_s))
            QCOMPARE(names.firsts(),
                     (QVariantList{QStringList{u"Gig"_s, u"Rehearsal"_s, u"New \u00e9"_s}}));
        else
            QCOMPARE(names.count(), 0);
        // A new list is chosen twice: when it is made and when the Add is done.
        QCOMPARE(selected, selects);
        QCOMPARE(infos.texts.size(), times);
        QCOMPARE(infos.texts.last(), info % u"\nIn file: '"_s % bench.path() % u"'"_s);
        QCOMPARE(bench.tabs, tabs);
        if (!titles.isEmpty()) {
            // Every entry of the page carries the record's fields.
            const setlist::List *added = list.get_sl_by_name(name);
            QVERIFY(added);
            const Entry &last = added->back();
            QCOMPARE(last, entry(titles.last(), 12, u"Fi"_s, u"Jazz/Real.pdf"_s));
        }
    }

    // Pages that could never be opened again are refused, and the documentation
    // keeps its own box; nothing is added, written, chosen or shown.
    void add_refuses_pages_that_cannot_be_opened_again_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("documentation");
        const Const &c = setlist_fixture::services().constants();
        QTest::newRow("manual") << c.DocFile << u"Ft"_s << true;
        QTest::newRow("quick-start guide") << c.QuickStartFile << u"Ft"_s << true;
        QTest::newRow("configuration guide") << c.ConfigurationFile << u"Ft"_s << false;
        QTest::newRow("converted chart") << u"/tmp/chordpro-XXXX.pdf"_s << u"Ft"_s << false;
        QTest::newRow("resource in Fi") << u":/Docs/other.pdf"_s << u"Fi"_s << false;
    }
    void add_refuses_pages_that_cannot_be_opened_again()
    {
        QFETCH(QString, file);
        QFETCH(QString, mode);
        QFETCH(bool, documentation);
        Bench bench;
        write_bytes(bench.path(), fixture_file_bytes());
        SetList &list = bench.list();
        list.initialize();
        MessageRecorder warnings(MessageBox::warn);
        MessageRecorder infos(MessageBox::info);
        BusSpy rows(bench.bus(), text(ss::sig_setlist_table_data), 2);
        BusSpy chosen(bench.bus(), text(ss::sig_setlist_select_manage_select));
        list.setlist_current_data(page_record({u"None"_s}, file, 1, mode));
        list.setlist_add(u"Other"_s);
        QCOMPARE(warnings.texts.size(), 1);
        if (documentation)
            QCOMPARE(warnings.texts[0],
                     u"Stop fooling around.\nCan't add the documentation to a setlist."_s);
        else
            QVERIFY2(warnings.texts[0].contains(u"cannot be opened again"_s) &&
                         warnings.texts[0].contains(file),
                     qPrintable(warnings.texts[0]));
        QCOMPARE(read_bytes(bench.path()), fixture_file_bytes());
        QCOMPARE(list.current_setlist_name(), u"Gig Caf\u00e9"_s);
        QCOMPARE(list.get_sl_names(), (QStringList{u"Gig Caf\u00e9"_s, u"Empty"_s}));
        QCOMPARE(rows.count() + chosen.count() + infos.texts.size() + bench.tabs.size(), 0);
    }

    void moves_and_deletes_data()
    {
        QTest::addColumn<int>("selected"); // -1: nothing selected
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("table"); // the refill, or empty for none
        QTest::addColumn<QString>("status");
        const QString pick = u": select an entry of the set list first."_s;
        // Nothing selected: each refuses and says so (the first entry is not
        // deleted, the last not moved up).
        QTest::newRow("none, up") << -1 << u"Move Up"_s << u"A,B,C,D,E,F"_s << QString()
                                  << QString(u"Move Up"_s % pick);
        QTest::newRow("none, down") << -1 << u"Move Down"_s << u"A,B,C,D,E,F"_s << QString()
                                    << QString(u"Move Down"_s % pick);
        QTest::newRow("none, delete")
            << -1 << u"Delete"_s << u"A,B,C,D,E,F"_s << QString() << QString(u"Delete"_s % pick);
        QTest::newRow("first up") << 0 << u"Move Up"_s << u"A,B,C,D,E,F"_s << QString()
                                  << QString();
        QTest::newRow("last down")
            << 5 << u"Move Down"_s << u"A,B,C,D,E,F"_s << QString() << QString();
        QTest::newRow("up") << 2 << u"Move Up"_s << u"A,C,B,D,E,F"_s << u"A,C,B,D,E,F|1"_s
                            << QString();
        QTest::newRow("down") << 2 << u"Move Down"_s << u"A,B,D,C,E,F"_s << u"A,B,D,C,E,F|3"_s
                              << QString();
        QTest::newRow("delete") << 2 << u"Delete"_s << u"A,B,D,E,F"_s << u"A,B,D,E,F|2"_s
                                << QString();
        QTest::newRow("delete last")
            << 5 << u"Delete"_s << u"A,B,C,D,E"_s << u"A,B,C,D,E|4"_s << QString();
    }
    void moves_and_deletes()
    {
        QFETCH(int, selected);
        QFETCH(QString, operation);
        QFETCH(QString, order);
        QFETCH(QString, table);
        QFETCH(QString, status);
        Bench bench;
        QList<Entry> six;
        for (const QString &title : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s})
            six << entry(title);
        const QByteArray bytes =
            setlist::file_bytes({u"Six"_s, {{u"Six"_s, setlist::List(six.begin(), six.end())}}});
        write_bytes(bench.path(), bytes);
        SetList &list = bench.list();
        list.initialize();
        if (selected >= 0)
            list.setlist_table_row_clicked_full(selected, true);
        BusSpy rows(bench.bus(), text(ss::sig_setlist_table_data), 2);
        BusSpy statuses(bench.bus(), text(core_signals::sig_search_results));
        void (SetList::*run)() = operation == u"Move Up"_s     ? &SetList::setlist_move_up
                                 : operation == u"Move Down"_s ? &SetList::setlist_move_down
                                                               : &SetList::setlist_delete;
        (list.*run)();
        QCOMPARE(titles_of(list.get_current_sl()).join(u','), order);
        QCOMPARE(rows.calls.isEmpty() ? QString() : rows_text(rows.calls.last()), table);
        QCOMPARE(statuses.firsts(),
                 status.isEmpty() ? QVariantList() : QVariantList{QVariant(status)});
        // Only Save or Add writes the file.
        QCOMPARE(read_bytes(bench.path()), bytes);
    }

    // A row selected in another list, or before a refill that selects nothing, is
    // no row of the list on screen: Move Up, Move Down and Delete change nothing.
    void a_row_not_on_screen_is_no_selection()
    {
        Bench bench;
        QList<Entry> six, three;
        for (const QString &title : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s})
            six << entry(title);
        three << entry(u"X"_s) << entry(u"Y"_s) << entry(u"Z"_s);
        write_bytes(bench.path(), setlist::file_bytes(
                                      {u"Six"_s,
                                       {{u"Six"_s, setlist::List(six.begin(), six.end())},
                                        {u"Three"_s, setlist::List(three.begin(), three.end())}}}));
        SetList &list = bench.list();
        list.initialize();
        BusSpy statuses(bench.bus(), text(core_signals::sig_search_results));
        list.setlist_table_row_clicked_full(4, true);
        list.setlist_manage_select(u"Three"_s);
        for (void (SetList::*operation)() :
             {&SetList::setlist_move_up, &SetList::setlist_move_down, &SetList::setlist_delete})
            (list.*operation)();
        QCOMPARE(titles_of(list.get_current_sl()), (QStringList{u"X"_s, u"Y"_s, u"Z"_s}));
        // Row 1 chosen here, then an Add to this list refills it with nothing chosen.
        list.setlist_table_row_clicked_full(1, true);
        list.setlist_current_data(page_record({u"N"_s}, u"R.pdf"_s));
        list.setlist_add(u"Three"_s);
        list.setlist_delete();
        QCOMPARE(titles_of(list.get_current_sl()), (QStringList{u"X"_s, u"Y"_s, u"Z"_s, u"N"_s}));
        QCOMPARE(statuses.count(), 4);
        QCOMPARE(titles_of(list.get_sl_by_name(u"Six"_s)).size(), 6);
    }

    void deleting_the_only_entry_leaves_an_empty_list()
    {
        Bench bench;
        write_bytes(bench.path(), setlist::file_bytes({u"One"_s, {{u"One"_s, {entry(u"A"_s)}}}}));
        SetList &list = bench.list();
        list.initialize();
        BusSpy rows(bench.bus(), text(ss::sig_setlist_table_data), 2);
        list.setlist_table_row_clicked_full(0, true);
        list.setlist_delete();
        QCOMPARE(rows_text(rows.calls.value(0)), u"|-"_s);
        MessageRecorder infos(MessageBox::info);
        list.setlist_savex();
        QCOMPARE(
            read_bytes(bench.path()),
            QByteArray("{\n  \"current\": \"One\",\n  \"setlist\": {\n    \"One\": []\n  }\n}"));
    }

    void open_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("shown"); // the show request, or empty for none
        QTest::addColumn<QList<int>>("tabs");
        QTest::addColumn<QString>("printed");
        const QList<int> viewer{MT::Viewer};
        QTest::newRow("Fi") << u"Fi"_s << u"Jazz/Real.pdf"_s << false
                            << u"Fi /music/Jazz/Real.pdf page 12"_s << viewer << QString();
        QTest::newRow("Fs") << u"Fs"_s << u"./Jazz/Real.pdf"_s << false
                            << u"Fs /music/Jazz/Real.pdf ./Jazz/Real.pdf"_s << viewer << QString();
        QTest::newRow("editing") << u"Fi"_s << u"Jazz/Real.pdf"_s << true << QString()
                                 << QList<int>{} << QString();
        // Entries of mode Ft that an older file holds still load; opening one says so.
        QTest::newRow("Ft") << u"Ft"_s << u":/Docs/Guide.pdf"_s << false << QString()
                            << QList<int>{}
                            << u"ERROR: Unexpected data.mode 'Ft' at "
                               u"setlist_table_cell_clicked_full\n"_s;
        QTest::newRow("other mode")
            << u"Xx"_s << u"Jazz/Real.pdf"_s << false << QString() << QList<int>{}
            << u"PROGRAM ERROR: Unexpected data.mode 'Xx' at setlist_table_cell_clicked_full\n"_s;
        QTest::newRow("no file") << u"Fi"_s << QString() << false << QString() << QList<int>{}
                                 << u"ERROR: No music file for title: Solar, canonical Real Book "
                                    u"at setlist_table_cell_clicked_full()\n"_s;
    }
    void open()
    {
        QFETCH(QString, mode);
        QFETCH(QString, file);
        QFETCH(bool, editing);
        QFETCH(QString, shown);
        QFETCH(QList<int>, tabs);
        QFETCH(QString, printed);
        Bench bench;
        write_bytes(bench.path(),
                    setlist::file_bytes({u"L"_s, {{u"L"_s, {entry(u"Solar"_s, 12, mode, file)}}}}));
        SetList &list = bench.list();
        list.initialize();
        QCOMPARE(list.get_current_sl()->size(), size_t(1));
        QStringList shows;
        BusSpy fi(bench.bus(), text(ss::sig_showFi), 2, [&](const QVariantList &args) {
            shows << u"Fi "_s % args[0].toString() % u" page "_s %
                         args[1].value<getDataNewPtr>()->text(u"page"_s);
        });
        BusSpy fs(bench.bus(), text(ss::sig_showFs), 2, [&](const QVariantList &args) {
            shows << u"Fs "_s % args[0].toString() % u' ' % args[1].toString();
        });
        const getDataNewPtr record = getDataNew::from_row(
            {u"Title"_s, u"Canonical"_s, u"File"_s, u"Sheet"_s, u"Page"_s, u"Src"_s, u"Local"_s,
             u"Mode"_s},
            {u"Solar"_s, u"Real Book"_s, file, u"7"_s, u"12"_s, u"Orv"_s, u"Orv Real"_s, mode});
        const tw_test::Outcome outcome =
            tw_test::run_captured([&] { list.setlist_table_cell_clicked_full(record, editing); });
        QCOMPARE(shows.join(u';'), shown);
        QCOMPARE(bench.tabs, tabs);
        QCOMPARE(outcome.out, printed);
    }

    // A save that fails leaves the lists in memory and says why.
    void a_save_that_fails_is_reported()
    {
        Bench bench;
        SetList &list = bench.list();
        list.initialize();
        MessageRecorder warnings(MessageBox::warn);
        MessageRecorder infos(MessageBox::info);
        list.setlist_current_data(page_record({u"Solar"_s}, u"R.pdf"_s));
        setlist_fixture::services().conf().v[u"setlistfile"_s] =
            QString(bench.dir() % u"/missing/folder/Setlist.json"_s);
        list.setlist_add(u"Gig"_s);
        setlist_fixture::services().conf().v[u"setlistfile"_s] = QString();
        list.setlist_savex();
        QCOMPARE(warnings.texts.size(), 2);
        QVERIFY2(warnings.texts[0].contains(u"/missing/folder/Setlist.json"_s),
                 qPrintable(warnings.texts[0]));
        QVERIFY2(warnings.texts[1].contains(u"setlistfile"_s), qPrintable(warnings.texts[1]));
        QCOMPARE(infos.texts, QStringList());
        QCOMPARE(titles_of(list.get_sl_by_name(u"Gig"_s)), QStringList{u"Solar"_s});
    }

    // A child saves in a loop and is killed with SIGKILL at random moments: the file
    // is always whole, the old one or the new one, and loads.
    void saves_survive_kill_9()
    {
        QTemporaryDir dir;
        const QString path = dir.path() % u"/Setlist.json"_s;
        QRandomGenerator random(18);
        int last = -1;
        for (int run = 0; run < 30; ++run) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(save_loop_variable), path);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(20000));
            QCOMPARE(child.readLine(), QByteArray("saving\n"));
            QTest::qWait(int(random.bounded(1, 60)));
            QCOMPARE(child.state(), QProcess::Running);
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            const setlist::Parsed parsed = setlist::parse_file(read_bytes(path));
            QVERIFY2(parsed.content,
                     qPrintable(u"run "_s % QString::number(run) % u": "_s % parsed.reason));
            QCOMPARE(parsed.content->lists.size(), size_t(1));
            const setlist::List &loop = parsed.content->lists[0].second;
            QVERIFY(!loop.empty());
            // The numbers go up by one, and past the last file seen.
            int previous = -1;
            for (const Entry &e : loop) {
                const int number = e.title.section(u' ', 0, 0).toInt();
                QVERIFY(previous < 0 || number == previous + 1);
                QVERIFY(e.title.endsWith(u" \u00e9"_s));
                previous = number;
            }
            QVERIFY2(previous >= last, qPrintable(QString::number(previous)));
            last = previous;
        }
        // The children did save, more than once a run (a sanitizer build saves about
        // three times a run, a plain one far more), so the kills fell between and
        // inside saves, not only before the first.
        QVERIFY2(last > 30, qPrintable(QString::number(last)));
    }
};

int main(int argc, char **argv)
{
    const QByteArray loop_path = qgetenv(save_loop_variable);
    QApplication app(argc, argv);
    if (!loop_path.isEmpty())
        return run_save_loop(QString::fromLocal8Bit(loop_path));
    TestSetList test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tw_setlist.moc"
