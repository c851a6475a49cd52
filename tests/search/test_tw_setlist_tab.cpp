// The Set List tab with the real set list on a bus of the test's own, wired as the
// application wires them, on the offscreen platform: what the controls send, what
// a click, a key or a header click on the table reports and opens, and what the
// set list shows back.

#include "search/tw_setlist_tab.h"

#include "tests/search/setlist_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using setlist_fixture::Bench;
using setlist_fixture::entry;
using setlist_fixture::read_bytes;
using setlist_fixture::text;
using setlist_fixture::write_bytes;
using tw_test::BusSpy;
using tw_test::MessageBox;
using tw_test::MessageRecorder;

namespace ss = search_signals;

namespace {

// The set list's and the tab's pairs of the application's wiring table.
void wire(SigMan &bus)
{
    // Signal and slot names are held as UTF-16 literals and go through text() when connected. A
    // pair left out here breaks that path silently: the control still sends, but the tests see no
    // answer from the other side.
    const std::pair<const char16_t *, const char16_t *> pairs[] = {
        {ss::sig_setlist_table_data, ss::slot_setlist_table_data},
        {ss::sig_setlist_add, ss::slot_setlist_add},
        {ss::sig_setlist_add_select, ss::slot_setlist_add_select},
        {ss::sig_setlist_manage_select, ss::slot_setlist_manage_select},
        {ss::sig_setlist_move_up, ss::slot_setlist_move_up},
        {ss::sig_setlist_move_down, ss::slot_setlist_move_down},
        {ss::sig_setlist_delete, ss::slot_setlist_delete},
        {ss::sig_setlist_save, ss::slot_setlist_save},
        {ss::sig_setlist_current_data, ss::slot_setlist_current_data},
        {ss::sig_setlist_update_manage_select, ss::slot_setlist_update_manage_select},
        {ss::sig_setlist_select_manage_select, ss::slot_setlist_select_manage_select},
        {ss::sig_setlist_table_cell_clicked, ss::slot_setlist_table_cell_clicked},
        {ss::sig_setlist_table_cell_clicked_full, ss::slot_setlist_table_cell_clicked_full},
        {ss::sig_setlist_table_row_clicked, ss::slot_setlist_table_row_clicked},
        {ss::sig_setlist_table_row_clicked_full, ss::slot_setlist_table_row_clicked_full},
        {ss::sig_setlist_edit_state_change, ss::slot_setlist_edit_state_change},
    };
    for (const auto &[signal, slot] : pairs)
        bus.connect(text(signal), text(slot));
}

// The bench with the tab built, wired and shown, the set list initialized from a
// file with the lists "Gig" (Blue, Autumn, Solar; Autumn's page is the text "12")
// and "Other" (X).
struct TabBench {
    // The order matters. The file is written before initialize() reads it, and the tab exists and
    // is wired before initialize() sends the names and rows, or the table and chooser would stay
    // empty. The tab is sized and shown so that the table has a layout for the mouse clicks to
    // hit.
    TabBench()
    {
        // Blue takes the defaults of entry(), whose page shows as 12, and Autumn gives the same
        // page as a text. Solar has its own page and file, so an opened path and page can be told
        // from the defaults.
        write_bytes(bench.path(),
                    setlist::file_bytes({u"Gig"_s,
                                         {{u"Gig"_s,
                                           {entry(u"Blue"_s), entry(u"Autumn"_s, u"12"_s),
                                            entry(u"Solar"_s, 30, u"Fi"_s, u"Jazz/Solar.pdf"_s)}},
                                          {u"Other"_s, {entry(u"X"_s)}}}}));
        tab = std::make_unique<SetListTab>();
        wire(bench.bus());
        tab->resize(900, 400);
        tab->show();
        bench.list().initialize();
    }

    SetListTable &table() const { return *tab->table(); }
    // Reads the rows in the order the user sees them. getItem() takes a model row, so each view
    // row is mapped first; with the table sorted by title, view row 0 is Autumn, which is model
    // row 1. A missing item shows as "?".
    QStringList shown_titles() const
    {
        QStringList titles;
        for (int view = 0; view < table().row_count(); ++view)
            titles << table().getItem(table().model_row(view), 0).value_or(u"?"_s);
        return titles;
    }
    // Takes a view row, not a list position. The event goes to the viewport because that is the
    // widget of an item view that receives mouse input, and visualRect() is in its coordinates.
    // Column 0 is used because a hidden column has no area to click.
    void click_view_row(int view_row) const
    {
        const QModelIndex index = table().proxy_model()->index(view_row, 0);
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {},
                          table().visualRect(index).center());
    }
    // Gives the selection as a position in the list, whatever the sorting. The selected indexes
    // belong to the proxy, so their rows are view rows and must be mapped. No selected row and
    // several selected rows both give nullopt.
    std::optional<int> selected_model_row() const
    {
        const QModelIndexList rows = table().selectionModel()->selectedRows();
        if (rows.size() != 1)
            return std::nullopt;
        return table().model_row(rows[0].row());
    }

    // Declared before the tab so that it is destroyed after it: the bus outlives the widget wired
    // to it.
    Bench bench;
    std::unique_ptr<SetListTab> tab;
};

// Packs a row report into one comparable string: list position, title from the record, edit flag,
// as in "2 Solar edit=1". QVariantList::value() tolerates missing arguments, so an empty list
// gives " ? edit=" and a failed comparison, not a crash.
QString row_report(const QVariantList &args)
{
    const getDataNewPtr record = args.value(1).value<getDataNewPtr>();
    return args.value(0).toString() % u' ' % (record ? record->text(u"title"_s) : u"?"_s) %
           u" edit="_s % args.value(2).toString();
}

} // namespace

// QtTest finds the private slots through the meta-object and runs them in order of declaration.
// Each test function builds its own bench, so no list, selection or edit state carries over from
// one to the next.
class TestSetListTab : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setlist_fixture::services(); }

    void the_edit_box_enables_exactly_the_four_buttons()
    {
        TabBench t;
        SetListTab &tab = *t.tab;
        QVERIFY(!tab.edit_box()->isChecked());
        const QList<QPushButton *> four = {tab.move_up_button(), tab.move_down_button(),
                                           tab.delete_button(), tab.save_button()};
        // Guards the list above: a fifth button added to the tab fails here until someone decides
        // whether the edit box should govern it too.
        QCOMPARE(tab.findChildren<QPushButton *>().size(), 4);
        BusSpy states(t.bench.bus(), text(ss::sig_setlist_edit_state_change));
        // click() toggles the box, which starts clear, so the first pass ticks it and the second
        // clears it.
        for (bool tick : {true, false}) {
            tab.edit_box()->click();
            for (QPushButton *button : four)
                QCOMPARE(button->isEnabled(), tick);
            // Choosing another list stays possible in both states.
            QVERIFY(tab.manage_chooser()->isEnabled());
        }
        // The signal carries the check state as an int, so the expected values are 2 for ticked
        // and 0 for cleared.
        QCOMPARE(states.firsts(), (QVariantList{int(Qt::Checked), int(Qt::Unchecked)}));
        QCOMPARE(QStringList({four[0]->text(), four[1]->text(), four[2]->text(), four[3]->text()}),
                 (QStringList{u"Move Up"_s, u"Move Down"_s, u"Delete"_s, u"Save Set List"_s}));
    }

    void the_manage_chooser_speaks_only_for_the_user()
    {
        // A plain Bench is used because TabBench initializes in its constructor, and the spy has
        // to listen before that to catch anything sent while the chooser is filled.
        Bench bench;
        // The current list is the second one, so the later switch to index 0 is a real change.
        write_bytes(bench.path(),
                    setlist::file_bytes({u"Other"_s,
                                         {{u"Gig"_s, {entry(u"Blue"_s)}},
                                          {u"Other"_s, {entry(u"X"_s), entry(u"Y"_s)}}}}));
        SetListTab tab;
        wire(bench.bus());
        BusSpy choices(bench.bus(), text(ss::sig_setlist_manage_select));
        bench.list().initialize();
        QComboBox *chooser = tab.manage_chooser();
        // Filled and chosen on the set list's request: nothing sent back.
        QCOMPARE(chooser->count(), 2);
        QCOMPARE(chooser->currentText(), u"Other"_s);
        QCOMPARE(choices.count(), 0);
        bench.emit_signal(ss::sig_setlist_select_manage_select, {u"No such list"_s});
        QCOMPARE(chooser->currentText(), u"Other"_s);
        QCOMPARE(choices.count(), 0);

        // The user's choice shows that list and is echoed back without a loop.
        chooser->setCurrentIndex(0);
        QCOMPARE(choices.firsts(), (QVariantList{u"Gig"_s}));
        QCOMPARE(bench.list().current_setlist_name(), u"Gig"_s);
        QCOMPARE(tab.table()->row_count(), 1);
        QCOMPARE(tab.table()->getItem(0, 0), std::optional<QString>(u"Blue"_s));
        // Index 0 is already current, so the combo box signals no change and the count stays at 1.
        chooser->setCurrentIndex(0);
        QCOMPARE(choices.count(), 1);
    }

    // QtTest pairs this with clicks_report_and_open() by the _data suffix and runs that test once
    // for each row.
    void clicks_report_and_open_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("not editing") << false;
        QTest::newRow("editing") << true;
    }
    void clicks_report_and_open()
    {
        QFETCH(bool, editing);
        TabBench t;
        if (editing)
            t.tab->edit_box()->click();
        BusSpy rows(t.bench.bus(), text(ss::sig_setlist_table_row_clicked_full), 3);
        QStringList opened;
        // Notes the full path and the page of each opening. Solar's relative file Jazz/Solar.pdf
        // arrives as /music/Jazz/Solar.pdf.
        BusSpy fi(t.bench.bus(), text(ss::sig_showFi), 2, [&](const QVariantList &args) {
            opened << args[0].toString() % u" page "_s %
                          args[1].value<getDataNewPtr>()->text(u"page"_s);
        });
        t.click_view_row(2);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(row_report(rows.calls[0]),
                 QString(u"2 Solar edit="_s % (editing ? u"1"_s : u"0"_s)));
        QCOMPARE(t.bench.list().selected_row(), std::optional<int>(2));
        const QStringList open = {u"/music/Jazz/Solar.pdf page 30"_s};
        QCOMPARE(opened, editing ? QStringList() : open);
        // The same cell again: opened again when not editing, no new selection.
        t.click_view_row(2);
        // Row reports follow a change of row, while opening follows the click itself, so a
        // repeated click raises only the second.
        QCOMPARE(rows.count(), 1);
        QCOMPARE(opened, editing ? QStringList() : (open + open));
        QCOMPARE(t.bench.tabs, editing ? QList<int>() : (QList<int>{MT::Viewer, MT::Viewer}));
    }

    void arrow_keys_report_each_row_and_open_nothing()
    {
        TabBench t;
        // The starting row is clicked with the box ticked, since a click with it clear opens the
        // file. The box is then cleared, so the keys run in the state where a click would open
        // something.
        t.tab->edit_box()->click();
        t.click_view_row(0);
        t.tab->edit_box()->click();
        // Spying starts after that click, so the two reports counted are those of the keys, going
        // from row 0 to 1 and then 2.
        BusSpy rows(t.bench.bus(), text(ss::sig_setlist_table_row_clicked_full), 3);
        BusSpy fi(t.bench.bus(), text(ss::sig_showFi), 2);
        t.table().setFocus();
        QTest::keyClick(&t.table(), Qt::Key_Down);
        QTest::keyClick(&t.table(), Qt::Key_Down);
        QCOMPARE(rows.count(), 2);
        QCOMPARE(row_report(rows.calls[0]), u"1 Autumn edit=0"_s);
        QCOMPARE(row_report(rows.calls[1]), u"2 Solar edit=0"_s);
        QCOMPARE(fi.count(), 0);
        QCOMPARE(t.bench.list().selected_row(), std::optional<int>(2));
    }

    // Sorted by title the view shows Autumn, Blue, Solar; the set list still hears
    // and sends positions in the list.
    void a_sorted_view_reports_and_selects_list_positions()
    {
        TabBench t;
        // Move Up is disabled until the box is ticked, and click() on a disabled button does
        // nothing.
        t.tab->edit_box()->click();
        QHeaderView *header = t.table().horizontalHeader();
        // The point lies five pixels inside the title section, halfway down the header.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QCOMPARE(t.shown_titles(), (QStringList{u"Autumn"_s, u"Blue"_s, u"Solar"_s}));
        BusSpy rows(t.bench.bus(), text(ss::sig_setlist_table_row_clicked_full), 3);
        t.click_view_row(0);
        // View row 0 is reported as 1, Autumn's place in Blue, Autumn, Solar.
        QCOMPARE(row_report(rows.calls.value(0)), u"1 Autumn edit=1"_s);
        // Move Up puts Autumn first in the list; the refill selects it there.
        t.tab->move_up_button()->click();
        QCOMPARE(t.selected_model_row(), std::optional<int>(0));
        QCOMPARE(t.table().getItem(0, 0), std::optional<QString>(u"Autumn"_s));
        QCOMPARE(t.bench.list().selected_row(), std::optional<int>(0));
    }

    void row_records_carry_the_hidden_columns_and_both_page_forms()
    {
        TabBench t;
        SetListTable &table = t.table();
        QCOMPARE(table.header_labels(),
                 (QStringList{u"Title"_s, u"Canonical"_s, u"File"_s, u"Sheet"_s, u"Page"_s,
                              u"Src"_s, u"Local"_s, u"Mode"_s}));
        // Columns 0 to 4 are visible; 5 to 7, Src, Local and Mode, are hidden but still reach the
        // record.
        for (int column = 0; column < 8; ++column)
            QCOMPARE(table.isColumnHidden(column), column >= 5);
        // The page stored as a number and the one stored as a text show alike.
        QCOMPARE(table.getItem(0, 4), std::optional<QString>(u"12"_s));
        QCOMPARE(table.getItem(1, 4), std::optional<QString>(u"12"_s));
        BusSpy clicks(t.bench.bus(), text(ss::sig_setlist_table_cell_clicked_full), 2);
        t.click_view_row(1);
        // value(0) yields an empty list when no click was reported, so the record is then null and
        // QVERIFY ends the test before it is used.
        const getDataNewPtr record = clicks.calls.value(0).value(0).value<getDataNewPtr>();
        QVERIFY(record);
        QCOMPARE(record->field_names(),
                 (QStringList{u"title"_s, u"canonical"_s, u"file"_s, u"sheet"_s, u"page"_s,
                              u"src"_s, u"local"_s, u"mode"_s}));
        QCOMPARE(record->text(u"src"_s), u"Orv"_s);
        QCOMPARE(record->text(u"local"_s), u"Orv Real"_s);
        QCOMPARE(record->text(u"mode"_s), u"Fi"_s);
        QCOMPARE(record->text(u"page"_s), u"12"_s);
    }

    // The buttons through the bus to the set list and back: what the user sees
    // after each, and the file only after Save.
    void the_buttons_edit_the_list_on_screen()
    {
        TabBench t;
        // Kept to show later that the edits stayed in memory until Save.
        const QByteArray before = read_bytes(t.bench.path());
        BusSpy statuses(t.bench.bus(), text(core_signals::sig_search_results));
        t.tab->edit_box()->click();
        // Nothing selected yet: Delete refuses and says so.
        t.tab->delete_button()->click();
        QCOMPARE(t.shown_titles(), (QStringList{u"Blue"_s, u"Autumn"_s, u"Solar"_s}));
        QCOMPARE(statuses.count(), 1);
        t.click_view_row(2);
        t.tab->move_up_button()->click();
        QCOMPARE(t.shown_titles(), (QStringList{u"Blue"_s, u"Solar"_s, u"Autumn"_s}));
        QCOMPARE(t.selected_model_row(), std::optional<int>(1));
        t.tab->move_down_button()->click();
        // The first press brings Solar from row 1 back to row 2; the second finds it last and
        // leaves the order as it is.
        t.tab->move_down_button()->click();
        QCOMPARE(t.shown_titles(), (QStringList{u"Blue"_s, u"Autumn"_s, u"Solar"_s}));
        t.tab->delete_button()->click();
        QCOMPARE(t.shown_titles(), (QStringList{u"Blue"_s, u"Autumn"_s}));
        // Solar was at row 2, so the selection falls back to the new last row, 1.
        QCOMPARE(t.selected_model_row(), std::optional<int>(1));
        QCOMPARE(read_bytes(t.bench.path()), before);
        // Has to exist before the click to record the message that saving shows.
        MessageRecorder infos(MessageBox::info);
        t.tab->save_button()->click();
        QCOMPARE(infos.texts.size(), 1);
        const setlist::Parsed saved = setlist::parse_file(read_bytes(t.bench.path()));
        // Ends the test if the saved file does not parse, before the content is dereferenced.
        QVERIFY(saved.content);
        QCOMPARE(saved.content->lists[0].second.size(), size_t(2));
        QCOMPARE(saved.content->lists[0].second[1].title, u"Autumn"_s);
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestSetListTab)
#include "test_tw_setlist_tab.moc"
