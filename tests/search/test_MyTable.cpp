// The table widget on the offscreen platform, driven by real mouse clicks on its
// header and cells: the ratio widths (also when a scroll bar takes width away), the
// sorting rules and when sorting starts, the mapping of a click on a sorted table
// back to the row as added, and the refill with its selection.

#include "search/MyTable.h"

#include "tests/support/capture_streams.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A shown table whose visible area is `width` pixels wide.
std::unique_ptr<MyTable> shown_table(const QStringList &labels, const QList<double> &ratios,
                                     const QList<int> &numeric = {}, bool disable = false,
                                     int width = 400, int height = 300)
{
    // An empty table is shown first because the frame's width is known only after the layout. The
    // difference between widget and visible area is then added, so a width of 283 means 283 pixels
    // for the columns.
    auto table = std::make_unique<MyTable>(labels, ratios, numeric, disable);
    table->resize(width, height);
    table->show();
    // A window that is never exposed gives nullptr, so callers check the table before using it.
    if (!QTest::qWaitForWindowExposed(table.get()))
        return nullptr;
    const int frame = table->width() - table->viewport()->width();
    table->resize(width + frame, height);
    return table;
}

// The texts of one column as the view shows them, top to bottom.
QStringList shown(const MyTable &table, int column)
{
    // Read through the proxy model, which holds the sorted order; table.model() keeps the rows in
    // the order they were added.
    QStringList texts;
    const QAbstractItemModel *view_model = table.proxy_model();
    for (int row = 0; row < view_model->rowCount(); ++row)
        texts << view_model->index(row, column).data().toString();
    return texts;
}

// The sizes are by logical column, so they line up with the labels and ratios given to the
// constructor.
QList<int> section_sizes(const MyTable &table)
{
    QList<int> sizes;
    for (int i = 0; i < table.horizontalHeader()->count(); ++i)
        sizes << table.horizontalHeader()->sectionSize(i);
    return sizes;
}

void click_header(MyTable &table, int column)
{
    // The click goes to the middle of the section, away from the borders where a press would start
    // resizing a column. It must go to the header's viewport, which is the widget that receives
    // the mouse.
    QHeaderView *header = table.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The row is counted as shown, after sorting, and not as added. The cell must be visible, since
// its rectangle gives the point to click.
void click_cell(MyTable &table, int view_row, int column, Qt::MouseButton button = Qt::LeftButton)
{
    const QRect cell = table.visualRect(table.proxy_model()->index(view_row, column));
    QTest::mouseClick(table.viewport(), button, {}, cell.center());
}

// Rows of a sort cell and a tag naming the row by the order it was added (A, B, ...).
QList<my_table::Row> tagged(const QStringList &cells)
{
    QList<my_table::Row> rows;
    // Cells "9", "10" become the rows ("9", "A"), ("10", "B"). The letters run out after 26 cells.
    for (qsizetype i = 0; i < cells.size(); ++i)
        rows << my_table::Row{cells[i], QString(QChar(char16_t(u'A' + i)))};
    return rows;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, and QFETCH reads a column by its name, so name and type have to match in both.
class TestMyTable : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------------ widths

    void column_widths_data()
    {
        QTest::addColumn<QList<double>>("ratios");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("widths");
        // The ratios add up to 91. 800 * 20 / 91 = 175.8 is cut to 175 and 800 * 3 / 91 = 26.4 to
        // 26; the cut widths add up to 795.
        QTest::newRow("music index at 800: cut, 5 pixels stay empty")
            << QList<double>{20, 10, 20, 4, 4, 3, 10, 20} << 800
            << QList<int>{175, 87, 175, 35, 35, 26, 87, 175};
        // 283 * 75 / 100 = 212.25 and 283 * 25 / 100 = 70.75, both cut, so rounding to the nearest
        // pixel would fail on the second.
        QTest::newRow("table of contents at 283")
            << QList<double>{75, 25} << 283 << QList<int>{212, 70};
        // Two equal shares of 101 are 50.5 each, cut to 50, and the zero ratio gives a column
        // without width.
        QTest::newRow("a zero ratio counts in the sum")
            << QList<double>{1, 1, 0} << 101 << QList<int>{50, 50, 0};
        // There is no minimum width: with nothing to share, each column gets 0.
        QTest::newRow("no width") << QList<double>{1, 2} << 0 << QList<int>{0, 0};
    }
    void column_widths()
    {
        // The calculation is a plain function, so it is checked without a window.
        QFETCH(QList<double>, ratios);
        QFETCH(int, width);
        QFETCH(QList<int>, widths);
        QCOMPARE(my_table::column_widths(ratios, width), widths);
    }

    // The widths follow the visible area: at show, at a resize and when the vertical
    // scroll bar comes; a column past the ratio list keeps its own width.
    void widths_follow_the_visible_area()
    {
        // Three columns but only two ratios: "Id" is the one without a share.
        auto table = shown_table({u"Title"_s, u"Sheet"_s, u"Id"_s}, {75, 25}, {}, false, 283, 120);
        QVERIFY(table);
        QCOMPARE(table->viewport()->width(), 283);
        // The width of the third column depends on the style, so it is read here and compared
        // later instead of being written as a number.
        const int untouched = table->horizontalHeader()->sectionSize(2);
        QCOMPARE(section_sizes(*table), (QList<int>{212, 70, untouched}));

        // A user's drag lasts until the next resize.
        table->horizontalHeader()->resizeSection(0, 40);
        // resizeSection stands in for the drag. The width of 40 must hold at once, without the
        // ratios being applied again.
        QCOMPARE(table->horizontalHeader()->sectionSize(0), 40);
        table->resize(table->width() + 100, table->height());
        // The visible area is now 383 wide: 383 * 0.75 = 287.25 and 383 * 0.25 = 95.75 are cut to
        // 287 and 95. QTRY_COMPARE keeps the event loop running until the new widths are in place.
        QTRY_COMPARE(section_sizes(*table), (QList<int>{287, 95, untouched}));

        // Enough rows for a scroll bar: the narrower visible area is shared anew.
        for (int i = 0; i < 30; ++i)
            table->addRow({u"t%1"_s.arg(i), QString::number(i), QString()});
        // Thirty rows cannot fit into a table 120 pixels high, so the scroll bar has to appear.
        QTRY_VERIFY(table->verticalScrollBar()->isVisible());
        const int narrower = table->viewport()->width();
        QVERIFY(narrower < 383);
        // The scroll bar's width depends on the style, so the expected widths are calculated from
        // the measured area. Only the two columns with ratios are compared.
        QTRY_COMPARE(section_sizes(*table).mid(0, 2), my_table::column_widths({75, 25}, narrower));
    }

    // ------------------------------------------------------------------ cells

    void cells_show_texts_numbers_and_absent_values()
    {
        MyTable table({u"A"_s, u"B"_s, u"C"_s, u"D"_s}, {1, 1, 1, 1});
        // Three values for four columns: a text, a number and an absent value, with the last
        // column not given at all.
        table.addRow({u"12"_s, 12, QVariant()});
        QStandardItemModel *model = table.model();
        QCOMPARE(model->rowCount(), 1);
        const QStringList texts{model->item(0, 0)->text(), model->item(0, 1)->text(),
                                model->item(0, 2)->text(), model->item(0, 3)->text()};
        // The missing fourth value is an empty cell like the absent third.
        QCOMPARE(texts, (QStringList{u"12"_s, u"12"_s, QString(), QString()}));
        // The tooltip repeats the cell's text, and a cell without text has none.
        QCOMPARE(model->item(0, 0)->toolTip(), u"12"_s);
        QCOMPARE(model->item(0, 1)->toolTip(), u"12"_s);
        QVERIFY(model->item(0, 2)->toolTip().isEmpty());
        QVERIFY(!(model->item(0, 0)->flags() & Qt::ItemIsEditable));
        QCOMPARE(table.editTriggers(), QAbstractItemView::NoEditTriggers);
        // The row is 20 high although the header's default is 10, so the height does not come from
        // that default and has to hold for added rows too.
        QCOMPARE(table.rowHeight(0), 20);
        QCOMPARE(table.verticalHeader()->defaultSectionSize(), 10);
        QVERIFY(table.verticalHeader()->isHidden());

        // A heading cell keeps its own font; the sender's item stays the sender's.
        QStandardItem heading(u"Database Stats"_s);
        QFont bold = heading.font();
        bold.setBold(true);
        heading.setFont(bold);
        // The item is passed by pointer and lives on the stack. A QStandardItemModel deletes the
        // items it owns, so the table has to store a copy; taking this one would end in deleting a
        // stack object.
        table.addRow({QVariant::fromValue(&heading), QString()});
        QCOMPARE(model->item(1, 0)->text(), u"Database Stats"_s);
        QVERIFY(model->item(1, 0)->font().bold());
        // A different address shows that the model holds its own item, while the text and bold
        // font above were carried over.
        QVERIFY(model->item(1, 0) != &heading);
    }

    void get_item_outside_the_table_says_so_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // The test fills two rows and two columns, so index 2 is the first one outside in either
        // direction.
        QTest::newRow("row past the end") << 2 << 0;
        QTest::newRow("negative row") << -1 << 1;
        QTest::newRow("column past the end") << 0 << 2;
    }
    void get_item_outside_the_table_says_so()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        MyTable table({u"A"_s, u"B"_s}, {1, 1});
        table.update({{u"a0"_s, u"b0"_s}, {u"a1"_s, u"b1"_s}});
        // A valid position is read before the capture starts, to show that the table is filled and
        // that the failures below come from the position alone.
        QCOMPARE(table.getItem(1, 1), std::optional<QString>(u"b1"_s));
        tw_test::CaptureStream out(stdout);
        QCOMPARE(table.getItem(row, column), std::nullopt);
        // The message is the same whichever index is wrong, and a negative row is printed as it
        // was given.
        QCOMPARE(out.text(), u"getItem() row %1 or col %2 exceeds row count: 2 or column "
                             "count: 2\n"_s.arg(row)
                                 .arg(column));
    }

    // ------------------------------------------------------------------ sorting

    void cell_less_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<bool>("less");
        // The same pair appears twice: 9 is less than 10 as numbers, but as text "10" comes first
        // because "1" sorts before "9".
        QTest::newRow("numbers") << u"9"_s << u"10"_s << true << true;
        QTest::newRow("same numbers as text") << u"9"_s << u"10"_s << false << false;
        QTest::newRow("blanks, sign, exponent") << u" -1.5 "_s << u"2e-1"_s << true << true;
        QTest::newRow("leading point") << u".5"_s << u"0.6"_s << true << true;
        // One cell that is not a number makes the pair compare as text, so "12a" comes before "9"
        // although 12 is greater than 9.
        QTest::newRow("one is not a number") << u"12a"_s << u"9"_s << true << true;
        QTest::newRow("inf is a word") << u"inf"_s << u"9"_s << true << false;
        // An empty cell is not a number either, and as text the empty string is less than any
        // other, even a negative number.
        QTest::newRow("empty before a number") << QString() << u"-3"_s << true << true;
        QTest::newRow("capital before small") << u"Zoot"_s << u"autumn"_s << false << true;
        // Equal cells are not less than each other, which a sort needs from its comparison.
        QTest::newRow("equal") << u"x"_s << u"x"_s << false << false;
    }
    void cell_less()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, numeric);
        QFETCH(bool, less);
        QCOMPARE(my_table::cell_less(left, right, numeric), less);
    }

    // The order a header click gives, rows named by their tags in the order added.
    void header_clicks_sort_data()
    {
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("order");
        const QStringList mixed{u"9"_s, u"10"_s, u"2.5"_s};
        // A is 9, B is 10 and C is 2.5, so ascending gives 2.5, 9, 10, which reads CAB. As text
        // the next row gives "10", "2.5", "9", which reads BCA.
        QTest::newRow("numbers in a numeric column") << true << mixed << 1 << u"CAB"_s;
        QTest::newRow("numbers in a text column") << false << mixed << 1 << u"BCA"_s;
        QTest::newRow("numbers descending") << true << mixed << 2 << u"BAC"_s;
        const QStringList sheets{u"12a"_s, u"9"_s, QString()};
        // Empty comes first, then "12a" before "9" by text comparison; the second click reverses
        // all three.
        QTest::newRow("12a, 9 and empty ascending") << true << sheets << 1 << u"CAB"_s;
        QTest::newRow("12a, 9 and empty descending") << true << sheets << 2 << u"BAC"_s;
        QTest::newRow("capitals first")
            << false << QStringList{u"autumn"_s, u"Zoot"_s} << 1 << u"BA"_s;
        const QStringList same{u"x"_s, u"x"_s, u"x"_s};
        QTest::newRow("equal cells ascending") << false << same << 1 << u"ABC"_s;
        // Equal rows stay in the order added in descending order as well. Reversing the ascending
        // result would give CBA.
        QTest::newRow("equal cells descending") << false << same << 2 << u"ABC"_s;
    }
    void header_clicks_sort()
    {
        QFETCH(bool, numeric);
        QFETCH(QStringList, cells);
        QFETCH(int, clicks);
        QFETCH(QString, order);
        // The numeric list holds column indexes: either column 0, the one clicked, or none.
        auto table =
            shown_table({u"Cell"_s, u"Tag"_s}, {1, 1}, numeric ? QList<int>{0} : QList<int>{});
        QVERIFY(table);
        table->update(tagged(cells));
        for (int i = 0; i < clicks; ++i)
            click_header(*table, 0);
        // The tags in the second column move with their rows, so joined together they spell the
        // order of the rows even when the cells are equal.
        QCOMPARE(shown(*table, 1).join(QString()), order);
    }

    // Unsorted until the first click; then one sort column, reversed by a click on
    // it and ascending on another; each click reported after its sorting.
    void sorting_starts_at_the_first_click_and_follows_the_header()
    {
        auto table = shown_table({u"Title"_s, u"Sheet"_s}, {1, 1}, {1});
        QVERIFY(table);
        table->update({{u"b"_s, u"2"_s}, {u"c"_s, u"10"_s}, {u"a"_s, u"3"_s}});
        QCOMPARE(shown(*table, 0), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
        // No sort column is set yet, which is different from being sorted by column 0.
        QCOMPARE(table->sort_column(), std::nullopt);

        QList<QStringList> orders_when_reported;
        // The order is read inside the handler, at the moment of the signal. A spy keeps only the
        // arguments, so it could not show whether the sorting was already done.
        connect(table.get(), &MyView::sig_header_clicked, table.get(),
                [&](int) { orders_when_reported << shown(*table, 0); });
        QSignalSpy reported(table.get(), &MyView::sig_header_clicked);
        click_header(*table, 1);
        click_header(*table, 1);
        click_header(*table, 0);
        QCOMPARE(reported.size(), 3);
        QCOMPARE(reported[0].value(0).toInt(), 1);
        QCOMPARE(reported[2].value(0).toInt(), 0);
        // By sheet the rows are b 2, a 3, c 10, then reversed, and then by title. The third click
        // starts ascending although the second left a descending order.
        QCOMPARE(orders_when_reported, (QList<QStringList>{{u"b"_s, u"a"_s, u"c"_s},
                                                           {u"c"_s, u"a"_s, u"b"_s},
                                                           {u"a"_s, u"b"_s, u"c"_s}}));
        // The arrow in the header has to agree with the sorting of the rows.
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    void disabled_sorting_keeps_the_order()
    {
        // The last argument turns sorting off. Clicks on the header are still reported, so a
        // listener can use them for something else.
        auto table = shown_table({u"Name"_s, u"Value"_s}, {3, 1}, {}, true);
        QVERIFY(table);
        table->update({{u"z"_s, u"1"_s}, {u"a"_s, u"2"_s}});
        QSignalSpy reported(table.get(), &MyView::sig_header_clicked);
        click_header(*table, 0);
        click_header(*table, 1);
        click_header(*table, 1);
        QCOMPARE(shown(*table, 0), (QStringList{u"z"_s, u"a"_s}));
        QCOMPARE(reported.size(), 3);
        QCOMPARE(reported[1].value(0).toInt(), 1);
        QCOMPARE(table->sort_column(), std::nullopt);
    }

    // A refill of a sorted table comes sorted the same way, every row 20 high.
    void a_refill_keeps_the_sort()
    {
        auto table = shown_table({u"Title"_s, u"Page"_s}, {1, 1}, {1});
        QVERIFY(table);
        table->update({{u"a"_s, u"1"_s}});
        // Two clicks leave the table sorted by page, descending, before the refill.
        click_header(*table, 1);
        click_header(*table, 1);
        table->update({{u"p"_s, u"2"_s}, {u"q"_s, u"30"_s}, {u"r"_s, u"4"_s}});
        // 30, 4, 2 as numbers; compared as text, "4" would come before "30".
        QCOMPARE(shown(*table, 0), (QStringList{u"q"_s, u"r"_s, u"p"_s}));
        // A single added row is sorted in as well: 5 goes between 30 and 4, not at the end.
        table->addRow({u"s"_s, u"5"_s});
        QCOMPARE(shown(*table, 0), (QStringList{u"q"_s, u"s"_s, u"r"_s, u"p"_s}));
        for (int row = 0; row < 4; ++row)
            QCOMPARE(table->rowHeight(row), 20);
    }

    // ------------------------------------------------------------------ clicks

    // A click on a sorted table names the row as it was added, whatever column.
    void a_click_names_the_row_as_added()
    {
        auto table = shown_table({u"Title"_s, u"Page"_s}, {1, 1}, {1});
        QVERIFY(table);
        table->update({{u"Caravan"_s, u"9"_s}, {u"Blue Bossa"_s, u"11"_s}, {u"Solar"_s, u"2"_s}});
        // Sorted by page the view shows Solar 2, Caravan 9, Blue Bossa 11, while they were added
        // as rows 2, 0 and 1.
        click_header(*table, 1);
        QSignalSpy clicks(table.get(), &MyView::sig_cell_clicked);
        click_cell(*table, 0, 0);
        click_cell(*table, 2, 1);
        QCOMPARE(clicks.size(), 2);
        // The signal carries the cell's text, the row as added and the column. The first row shown
        // is Solar, added as row 2.
        QCOMPARE(clicks[0], (QVariantList{u"Solar"_s, 2, 0}));
        QCOMPARE(clicks[1], (QVariantList{u"11"_s, 1, 1}));
        // getItem counts rows as added too, so the row from the signal can be passed straight to
        // it.
        QCOMPARE(table->getItem(2, 0), std::optional<QString>(u"Solar"_s));
    }

    void clicks_that_emit_nothing()
    {
        auto table = shown_table({u"Title"_s, u"Page"_s}, {1, 1});
        QVERIFY(table);
        table->update({{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}});
        // Two rows of 20 pixels fill only the top of the table, so a point 5 pixels above the
        // bottom edge lies on no cell.
        QSignalSpy clicks(table.get(), &MyView::sig_cell_clicked);
        // Below the last row, with the right button, and moves by keyboard.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          QPoint(10, table->viewport()->height() - 5));
        click_cell(*table, 0, 0, Qt::RightButton);
        table->setFocus();
        // The arrow keys move the current cell, so this shows that the signal is not tied to a
        // change of the current cell.
        QTest::keyClick(table.get(), Qt::Key_Down);
        QTest::keyClick(table.get(), Qt::Key_Up);
        QCOMPARE(clicks.size(), 0);
        // Pressed on one cell and released on another is no click either.
        const QRect first = table->visualRect(table->proxy_model()->index(0, 0));
        const QRect second = table->visualRect(table->proxy_model()->index(1, 0));
        // Press and release are sent separately because mouseClick would do both at the same
        // point.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(clicks.size(), 0);
    }

    // ------------------------------------------------------------------ refill

    void update_replaces_rows_and_selects_data()
    {
        QTest::addColumn<QList<my_table::Row>>("rows");
        // A test column of plain int cannot leave the index out, so -1 stands for that and is
        // turned into nullopt below.
        QTest::addColumn<int>("index"); // -1: none given
        QTest::addColumn<QStringList>("selected");
        const QList<my_table::Row> three{{u"b"_s}, {u"c"_s}, {u"a"_s}};
        QTest::newRow("empty list") << QList<my_table::Row>{} << -1 << QStringList{};
        QTest::newRow("no index, no selection") << three << -1 << QStringList{};
        // The index counts rows as added: index 2 is "a", although sorting shows it first.
        QTest::newRow("the row added third") << three << 2 << QStringList{u"a"_s};
        // Valid indexes are 0 to 2, so 3 selects nothing, and the earlier selection must not
        // remain either.
        QTest::newRow("an index past the rows") << three << 3 << QStringList{};
    }
    void update_replaces_rows_and_selects()
    {
        QFETCH(QList<my_table::Row>, rows);
        QFETCH(int, index);
        QFETCH(QStringList, selected);
        auto table = shown_table({u"Title"_s}, {1});
        QVERIFY(table);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The table starts with other rows and with "older" selected, so leftovers of either would
        // show up after the refill.
        table->update({{u"old"_s}, {u"older"_s}}, 1);
        // Sorted, so the selected row is shown elsewhere than it was added.
        click_header(*table, 0);
        // The spy is made after the first fill, so it records only what happens from the refill
        // on.
        QSignalSpy changes(table->selectionModel(), &QItemSelectionModel::selectionChanged);
        table->update(rows, index < 0 ? std::nullopt : std::optional<int>(index));

        QCOMPARE(table->model()->rowCount(), rows.size());
        // The column labels have to survive the refill. Emptying a QStandardItemModel with clear()
        // would remove them along with the rows.
        QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), u"Title"_s);
        QStringList now_selected;
        // The table has one column, so each selected row contributes one index and one text.
        for (const QModelIndex &i : table->selectionModel()->selectedIndexes())
            now_selected << i.data().toString();
        QCOMPARE(now_selected, selected);
        // A selection made by the refill reaches the selection model's listeners.
        if (!selected.isEmpty())
            QVERIFY(!changes.isEmpty());
    }
};

// Makes the QApplication that widgets need and runs the slots. The generated moc file is included
// after it because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMyTable)
#include "test_MyTable.moc"
