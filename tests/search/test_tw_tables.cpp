// The result tables and the left panel's tables on the offscreen platform, filled
// through their bus data slots with the rows the searches find in a fixture SQLite
// database, clicked with the mouse, their records and signals heard on a bus of
// the test's own.

#include "search/tw_tables.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/tw_services.h"
#include "search/fb_search.h"
#include "search/search_signals.h"
#include "tests/search/search_fixture.h"
#include "tests/support/bus_spy.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using tw_tables::Kind;
using tw_test::BusSpy;

namespace {

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

QVariant cell(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// A record as "field=value|...", an absent value as "~".
QString render(const getDataNewPtr &record)
{
    QStringList parts;
    for (const auto &[name, value] : record->items())
        parts << name % u'=' % (value.isValid() ? value.toString() : u"~"_s);
    return parts.join(u'|');
}

QString render_record_arg(const QVariant &value)
{
    return render(value.value<getDataNewPtr>());
}

// The rows a search gives, as the action slot hands them to the tables: one value
// per column, in header order.
QList<my_table::Row> rows_for(Kind kind, const QString &term)
{
    QList<my_table::Row> rows;
    switch (kind) {
    case Kind::Music:
        for (const auto &r :
             fb_search::do_query_music_file_index_with_join(term, {}, {}, {}, {}, {}, {}).rows)
            rows << r.table_values();
        break;
    case Kind::MusicFiles:
        for (const auto &r : fb_search::do_query_music_filename(term).rows)
            rows << my_table::Row{r.path, r.file};
        break;
    case Kind::Audio:
        for (const auto &r : fb_search::do_query_audio_files_index(term, {}, {}).rows)
            rows << my_table::Row{r.title, cell(r.artist), cell(r.album), r.file};
        break;
    case Kind::Midi:
        for (const auto &r : fb_search::do_query_midi_filename(term, {}).rows)
            rows << my_table::Row{r.title, cell(r.composer), r.path, r.file};
        break;
    case Kind::ChordPro:
        for (const auto &r : fb_search::do_query_chordpro(term, {}).rows)
            rows << my_table::Row{r.title, r.artist, r.file};
        break;
    case Kind::JJazzLab:
        for (const auto &r : fb_search::do_query_jjazz_filename(term).rows)
            rows << my_table::Row{r.title, r.file};
        break;
    case Kind::YouTube:
        for (const auto &r : fb_search::do_query_youtube_index(term).rows)
            rows << my_table::Row{r.title, r.ytitle, r.yt_id};
        break;
    case Kind::AudioOfTitle:
        for (const auto &r : fb_search::get_audio_from_titles(term))
            rows << my_table::Row{r.title, cell(r.artist), r.file};
        break;
    case Kind::MidiOfTitle:
        for (const auto &r : fb_search::get_midi_from_titles(term))
            rows << my_table::Row{r.rpath, r.file};
        break;
    default:
        break;
    }
    return rows;
}

QVariant payload(const QList<my_table::Row> &rows)
{
    QVariantList list;
    for (const my_table::Row &row : rows)
        list << QVariant(row);
    return list;
}

std::unique_ptr<ResultTable> make(Kind kind)
{
    switch (kind) {
    case Kind::Music:
        return std::make_unique<MusicTable>();
    case Kind::MusicFiles:
        return std::make_unique<MusicFilesTable>();
    case Kind::Audio:
        return std::make_unique<AudioTable>();
    case Kind::Midi:
        return std::make_unique<MidiTable>();
    case Kind::ChordPro:
        return std::make_unique<ChordProTable>();
    case Kind::JJazzLab:
        return std::make_unique<JJazzLabTable>();
    case Kind::YouTube:
        return std::make_unique<YouTubeTable>();
    case Kind::Reports:
        return std::make_unique<ReportsTable>();
    case Kind::TableOfContents:
        return std::make_unique<TableOfContents>();
    case Kind::AudioOfTitle:
        return std::make_unique<AudioOfTitle>();
    case Kind::MidiOfTitle:
        return std::make_unique<MidiOfTitle>();
    }
    return nullptr;
}

// A bus of the test's own in the Store while it lives, with the feeding signal of
// each data slot registered and connected as the wiring does.
struct TestBus {
    SigMan bus;
    SigMan *before = Store().sigman();
    TestBus() { Store().set_service(u"sigman"_s, &bus); }
    ~TestBus() { Store().set_service(u"sigman"_s, before); }
    TestBus(const TestBus &) = delete;
    TestBus &operator=(const TestBus &) = delete;

    // Fills the table through its data slot, as a search's signal would.
    void feed(Kind kind, const QList<my_table::Row> &rows)
    {
        const QString slot = text(tw_tables::spec(kind).data_slot);
        const QString signal = u"test_feed_"_s % slot;
        if (!bus.sig_registered(signal)) {
            bus.register_signal(signal, {PayloadKind::Object});
            bus.connect(signal, slot);
        }
        bus.emit_signal(signal, {payload(rows)});
    }
};

void show(QWidget &table)
{
    table.resize(700, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
}

QRect cell_rect(const MyTable &table, int view_row, int column)
{
    return table.visualRect(table.proxy_model()->index(view_row, column));
}

void click(MyTable &table, int view_row, int column)
{
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      cell_rect(table, view_row, column).center());
}

void right_click(MyTable &table, const QPoint &at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(table.viewport(), &event);
}

// The record of a row as the view shows it, read from the shown cells.
QString shown_record(const ResultTable &table, int view_row)
{
    QStringList parts;
    for (int column = 0; column < table.lheader().size(); ++column)
        parts << getDataNew::field_name(table.lheader()[column]) % u'=' %
                     table.proxy_model()->index(view_row, column).data().toString();
    return parts.join(u'|');
}

QStringList emit_lines(const QStringList &printed)
{
    QStringList lines;
    for (const QString &line : printed)
        if (line.startsWith(u"Emit:"_s))
            lines << line;
    return lines;
}

} // namespace

class TestTwTables : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Services m_services;

    void setting(const QString &key, const QVariant &value)
    {
        m_services.conf().v.insert(key, value);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        QVERIFY(fb_utils::set_driver(u"sqlite"_s));
        auto conn = DbConnection::open_sqlite(m_dir.filePath(u"Tarnwick.db"_s));
        QVERIFY(conn);
        search_fixture::create(*conn);
        Store().fb()->set_database(std::move(conn));
    }

    void init()
    {
        setting(u"select_limit"_s, u"50"_s);
        setting(u"include_titles_missing_file"_s, false);
    }

    // Each table, filled from the database as the search or look-up feeding it
    // gives its rows, then one row clicked: the record names every column, hidden
    // ones too, with the row's texts; absent values are empty texts.
    void records_of_every_table_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("shown_columns");
        QTest::addColumn<QString>("record");
        QTest::newRow("music index")
            << Kind::Music << u"blue bossa"_s << 0 << 8
            << u"title=Blue Bossa|composer=Kenny Dorham|canonical=Real Book|page=11|sheet=11|"
               "src=Orv|local=Orv Real|file=Real/RealBook.pdf"_s;
        QTest::newRow("music files, in folder order") << Kind::MusicFiles << u"gig book"_s << 2 << 2
                                                      << u"path=Misc|file=Gig Book Vol 1.pdf"_s;
        QTest::newRow("audio without album")
            << Kind::Audio << u"walk"_s << 0 << 4
            << u"title=Blues Walk|artist=Clifford Brown Quartet|album=|file=e/bw.mp3"_s;
        QTest::newRow("MIDI without composer") << Kind::Midi << u"tune"_s << 0 << 4
                                               << u"title=Tune|composer=|path=Blue|file=Tune.mid"_s;
        QTest::newRow("ChordPro") << Kind::ChordPro << u"moonlight"_s << 0 << 3
                                  << u"title=Moonlight|artist=Frank Sinatra|"
                                     "file=Frank Sinatra/Moonlight.cho"_s;
        QTest::newRow("JJazzLab") << Kind::JJazzLab << u"solar"_s << 0 << 2
                                  << u"title=Solar|file=Solar.sng"_s;
        QTest::newRow("YouTube: the id hidden but in the record")
            << Kind::YouTube << u"autumn leaves"_s << 0 << 2
            << u"title=Autumn Leaves|youtube=Autumn Leaves (Bill Evans)|yt_id=bill1"_s;
        QTest::newRow("audio of the title: the file hidden but in the record")
            << Kind::AudioOfTitle << u"Blue Bossa"_s << 0 << 2
            << u"title=Blue Bossa|artist=Joe Henderson Quartet|file=c/bb.mp3"_s;
        QTest::newRow("MIDI of the title") << Kind::MidiOfTitle << u"Blue Bossa"_s << 0 << 2
                                           << u"path=Jazz|file=Blue Bossa - take 2.mid"_s;
    }
    void records_of_every_table()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, term);
        QFETCH(int, row);
        QFETCH(int, shown_columns);
        QFETCH(QString, record);
        TestBus test;
        std::unique_ptr<ResultTable> table = make(kind);
        BusSpy clicks(test.bus, text(tw_tables::spec(kind).signal_names.front().name));
        const QList<my_table::Row> rows = rows_for(kind, term);
        QVERIFY(rows.size() > row);
        // The left panel fills the MIDI of the title by calling update itself.
        if (tw_tables::spec(kind).data_slot)
            test.feed(kind, rows);
        else
            table->update(rows);
        QCOMPARE(table->row_count(), rows.size());
        show(*table);

        int visible = 0;
        for (int column = 0; column < table->lheader().size(); ++column)
            visible += table->isColumnHidden(column) ? 0 : 1;
        QCOMPARE(visible, shown_columns);
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);

        click(*table, row, 0);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(render_record_arg(clicks.calls[0].value(0)), record);
        // The whole row is selected.
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    }

    // Any cell of a row gives the same record; a row without a page or without a
    // music file gives empty texts there; the record has exactly the eight fields.
    void music_index_records()
    {
        setting(u"include_titles_missing_file"_s, true);
        TestBus test;
        MusicTable table;
        BusSpy clicks(test.bus, text(search_signals::sig_music_table_cell_clicked));
        QList<my_table::Row> rows = rows_for(Kind::Music, u"'Lonely Tune'"_s);
        QCOMPARE(rows.size(), 1);
        rows << rows_for(Kind::Music, u"'In Autumn'"_s).mid(0, 1);
        test.feed(Kind::Music, rows);
        show(table);

        click(table, 0, 0);
        click(table, 0, 3);
        click(table, 1, 7);
        QCOMPARE(clicks.count(), 3);
        const getDataNewPtr lonely = clicks.calls[0].value(0).value<getDataNewPtr>();
        QCOMPARE(render(lonely), render_record_arg(clicks.calls[1].value(0)));
        QCOMPARE(lonely->field_names(),
                 (QStringList{u"title"_s, u"composer"_s, u"canonical"_s, u"page"_s, u"sheet"_s,
                              u"src"_s, u"local"_s, u"file"_s}));
        QCOMPARE(lonely->field(u"file"_s), QVariant(QString()));
        QCOMPARE(lonely->text(u"sheet"_s), u"1"_s);
        const getDataNewPtr in_autumn = clicks.calls[2].value(0).value<getDataNewPtr>();
        QCOMPARE(render(in_autumn), u"title=In Autumn|composer=|canonical=Real Book|page=|sheet=|"
                                    "src=Orv|local=Orv Real|file=Real/RealBook.pdf"_s);
    }

    // Sorted by Page (descending), a left and a right click on the first row shown both give the
    // record of that row; a right click sends the screen point; below the rows
    // nothing comes.
    void clicks_on_a_sorted_music_index()
    {
        TestBus test;
        MusicTable table;
        BusSpy clicks(test.bus, text(search_signals::sig_music_table_cell_clicked));
        BusSpy right(test.bus, text(search_signals::sig_music_table_cell_right_clicked), 2);
        const QList<my_table::Row> rows = rows_for(Kind::Music, u"autumn leaves"_s);
        QVERIFY(rows.size() >= 3);
        test.feed(Kind::Music, rows);
        show(table);
        const QHeaderView *header = table.horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
        const QString first_shown = shown_record(table, 0);
        QVERIFY(first_shown != render(tw_tables::row_record(table, 0, table.lheader())));

        click(table, 0, 1);
        const QPoint at = cell_rect(table, 0, 2).center();
        right_click(table, at);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(right.count(), 1);
        QCOMPARE(render_record_arg(clicks.calls[0].value(0)), first_shown);
        QCOMPARE(right.calls[0].value(0).toPoint(), table.viewport()->mapToGlobal(at));
        QCOMPARE(render_record_arg(right.calls[0].value(1)), first_shown);

        right_click(table, QPoint(10, table.viewport()->height() - 3));
        QCOMPARE(right.count(), 1);
    }

    // The four tables with a context menu send the right-click record; the others
    // have none.
    void context_menus_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("menu");
        QTest::newRow("audio") << Kind::Audio << u"blue"_s << true;
        QTest::newRow("MIDI") << Kind::Midi << u"blue"_s << true;
        QTest::newRow("ChordPro") << Kind::ChordPro << u"blue"_s << true;
        QTest::newRow("music files") << Kind::MusicFiles << u"gig"_s << false;
        QTest::newRow("YouTube") << Kind::YouTube << u"autumn"_s << false;
    }
    void context_menus()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, term);
        QFETCH(bool, menu);
        TestBus test;
        std::unique_ptr<ResultTable> table = make(kind);
        test.feed(kind, rows_for(kind, term));
        show(*table);
        QStringList printed;
        test.bus.set_verbose(true);
        test.bus.set_output([&printed](const QString &line) { printed << line; });
        std::unique_ptr<BusSpy> right;
        if (menu)
            right = std::make_unique<BusSpy>(
                test.bus, text(tw_tables::spec(kind).signal_names.at(1).name), 2);
        right_click(*table, cell_rect(*table, 0, 0).center());
        QCOMPARE(emit_lines(printed).size(), menu ? 1 : 0);
        if (menu) {
            QCOMPARE(right->count(), 1);
            QCOMPARE(render_record_arg(right->calls[0].value(1)), shown_record(*table, 0));
        }
    }

    // A header of the Reports table never reorders it, a click on its cells sends
    // nothing, and it may select several cells; a heading cell shows in its font.
    void reports_table_keeps_its_order()
    {
        TestBus test;
        ReportsTable table;
        auto *heading = new QStandardItem(u"Database Stats"_s);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        const std::unique_ptr<QStandardItem> owned(heading);
        test.feed(Kind::Reports, {{QVariant::fromValue(heading), QString()},
                                  {u"   Titles"_s, u"30"_s},
                                  {u"   All Music Files"_s, u"5"_s}});
        show(table);
        QStringList printed;
        test.bus.set_verbose(true);
        test.bus.set_output([&printed](const QString &line) { printed << line; });
        const QHeaderView *header = table.horizontalHeader();
        for (int column : {0, 1, 0})
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        click(table, 1, 0);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          cell_rect(table, 2, 1).center());
        QCOMPARE(emit_lines(printed), QStringList());
        QStringList names;
        for (int row = 0; row < 3; ++row)
            names << table.proxy_model()->index(row, 0).data().toString();
        QCOMPARE(names,
                 (QStringList{u"Database Stats"_s, u"   Titles"_s, u"   All Music Files"_s}));
        QVERIFY(table.model()->item(0, 0)->font().bold());
        QCOMPARE(table.selectionModel()->selectedIndexes().size(), 2);
    }

    // The table of contents sends the title and the sheet of the row as added,
    // also sorted by the sheet as a number, and an empty sheet as an empty text.
    void table_of_contents_sends_title_and_sheet()
    {
        TestBus test;
        TableOfContents toc;
        BusSpy clicks(test.bus, text(search_signals::sig_toc_cell_clicked), 2);
        test.feed(
            Kind::TableOfContents,
            {{u"Autumn Leaves"_s, u"10"_s}, {u"Blue Bossa"_s, u"9"_s}, {u"Caravan"_s, QVariant()}});
        show(toc);
        const QHeaderView *header = toc.horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        click(toc, 0, 0);
        click(toc, 1, 1);
        click(toc, 2, 0);
        QCOMPARE(clicks.calls, (QList<QVariantList>{{u"Caravan"_s, QString()},
                                                    {u"Blue Bossa"_s, u"9"_s},
                                                    {u"Autumn Leaves"_s, u"10"_s}}));
    }

    // A search that finds nothing empties all seven result tables; the headers stay.
    void an_empty_search_empties_every_result_table()
    {
        TestBus test;
        const QList<Kind> kinds{Kind::Music,    Kind::MusicFiles, Kind::Audio,  Kind::Midi,
                                Kind::ChordPro, Kind::JJazzLab,   Kind::YouTube};
        std::vector<std::unique_ptr<ResultTable>> tables;
        for (Kind kind : kinds) {
            tables.push_back(make(kind));
            test.feed(kind, {my_table::Row(tables.back()->lheader().size(), u"x"_s)});
            QCOMPARE(tables.back()->row_count(), 1);
        }
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            test.feed(kinds[i], rows_for(kinds[i], u"zzzqqq"_s));
            QCOMPARE(tables[size_t(i)]->row_count(), 0);
            QCOMPARE(tables[size_t(i)]->model()->columnCount(),
                     tables[size_t(i)]->lheader().size());
            QCOMPARE(tables[size_t(i)]->model()->headerData(0, Qt::Horizontal).toString(),
                     tables[size_t(i)]->lheader().front());
        }
    }

    // The payload forms a data slot reads: rows as lists of values or of texts; a
    // payload that is no list is no rows.
    void rows_payloads_data()
    {
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<int>("rows");
        QTest::newRow("value lists")
            << QVariant(QVariantList{QVariant(QVariantList{u"a"_s, 1}), QVariant(QVariantList{})})
            << 2;
        QTest::newRow("text lists")
            << QVariant(QVariantList{QVariant(QStringList{u"a"_s, u"b"_s})}) << 1;
        QTest::newRow("a list of value lists")
            << QVariant::fromValue(QList<QVariantList>{{u"a"_s}, {u"b"_s}, {u"c"_s}}) << 3;
        QTest::newRow("nothing") << QVariant() << 0;
        QTest::newRow("a text") << QVariant(u"rows"_s) << 0;
        QTest::newRow("a text among the rows")
            << QVariant(QVariantList{QVariant(u"one cell"_s), QVariant(QStringList{u"a"_s})}) << 2;
    }
    void rows_payloads()
    {
        QFETCH(QVariant, payload);
        QFETCH(int, rows);
        QCOMPARE(my_table::rows_of(payload).size(), rows);
    }

    // Two labels with the same first word make one field holding the later text.
    void one_field_for_two_labels()
    {
        MyTable table({u"Linked Canonical Name"_s, u"Linked File Name"_s}, {1, 1});
        table.addRow({u"Real Book"_s, u"Real/RealBook.pdf"_s});
        const getDataNewPtr record = tw_tables::row_record(table, 0, table.header_labels());
        QCOMPARE(render(record), u"linked=Real/RealBook.pdf"_s);
    }

    // The bus refuses a name twice, so a second table of a class fails when made.
    void one_table_of_a_class_per_bus()
    {
        TestBus test;
        MidiTable first;
        QVERIFY_THROWS_EXCEPTION(BusError, MidiTable());
    }

    // A click recorded to the record file and played back gives the same record.
    void a_recorded_click_plays_back_the_same_record()
    {
        const QString file = m_dir.filePath(u"clicks.jsonl"_s);
        QString clicked;
        {
            TestBus test;
            JJazzLabTable table;
            test.feed(Kind::JJazzLab, rows_for(Kind::JJazzLab, u"blue bossa"_s));
            show(table);
            QVERIFY(test.bus.set_record(file));
            BusSpy clicks(test.bus, text(search_signals::sig_jjazzlab_table_cell_clicked));
            click(table, 1, 0);
            QCOMPARE(clicks.count(), 1);
            clicked = render_record_arg(clicks.calls[0].value(0));
        }
        QCOMPARE(clicked, u"title=Blue Bossa|file=Latin/BlueBossa.sng"_s);
        SigMan replay;
        replay.register_signal(text(search_signals::sig_jjazzlab_table_cell_clicked),
                               PayloadKinds{PayloadKind::Object});
        BusSpy replayed(replay, text(search_signals::sig_jjazzlab_table_cell_clicked));
        replay.do_playback(file);
        QTRY_COMPARE(replayed.count(), 1);
        QCOMPARE(render_record_arg(replayed.calls[0].value(0)), clicked);
    }
};

QTEST_MAIN(TestTwTables)
#include "test_tw_tables.moc"
