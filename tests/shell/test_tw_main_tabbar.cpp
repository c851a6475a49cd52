// The main tab bar inside the wired frame, on the offscreen platform: its fourteen
// tabs, the tab signals, and the Command Output as the commands write to it.

#include "shell/tw_main_tabbar.h"

#include "core/core_signals.h"
#include "core/tw_constants.h"
#include "media/PDF_Viewer.h"
#include "resources/tw_resources_rc.h"
#include "search/tw_canon2file_tab.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/bus_spy.h"
#include "tests/support/capture_streams.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;
using tw_test::Frame;

// QtTest runs init() and cleanup() around each test function and each data row, so the tests share
// services and a directory but no tab state. They send signals on the frame's bus and read the
// outcome from the widgets.
class TestMainTabBar : public QObject {
    Q_OBJECT

private:
    Services m_services;
    QTemporaryDir m_dir;
    std::unique_ptr<Frame> m_frame;

    // This and the helpers below go through m_frame, so they may be called only between init() and
    // cleanup().
    TW_Main_TabBar &bar() const { return m_frame->tab_bar(); }
    QTabWidget *tabs() const { return bar().mainTabBar(); }
    QPlainTextEdit *output() const { return bar().resultsText(); }
    // The indexes come in ascending order, so an expected list has to name its tabs in that order
    // too.
    QList<int> hidden_tabs() const
    {
        QList<int> hidden;
        for (int i = 0; i < tabs()->count(); ++i)
            if (!tabs()->isTabVisible(i))
                hidden << i;
        return hidden;
    }
    // Text goes over the bus rather than straight into the text box, so the bar's own handling of
    // pieces is under test.
    void add(const QString &piece) const
    {
        m_frame->emit_signal(core_signals::sig_addto_results, {piece});
    }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        // Runs once for the whole class. The services work in the temporary directory, so it has
        // to be valid first.
        tw_test::start_frame_services(m_services, m_dir.path());
    }

    void init() { m_frame = std::make_unique<Frame>(m_services); }
    void cleanup() { m_frame.reset(); }

    void a_fresh_bar_shows_the_set_list_with_three_tabs_hidden()
    {
        QCOMPARE(tabs()->count(), MT::count);
        QCOMPARE(tabs()->currentIndex(), int(MT::SetList));
        QCOMPARE(hidden_tabs(), (QList<int>{MT::Reports, MT::IMgmt, MT::Results}));
        QVERIFY(tabs()->isTabVisible(MT::Edit));
        // An id is also the tab's index: label and page must both sit at it. The other tests rely
        // on this when they pass an MT value to isTabVisible().
        for (int id = 0; id < MT::count; ++id) {
            QCOMPARE(tabs()->tabText(id), MT::label(id));
            QCOMPARE(tabs()->indexOf(bar().getTabWidgetFromId(id)), id);
        }
        QCOMPARE(tabs()->tabText(MT::Results), u"Command Output"_s);
        // The pages the style sheet addresses by name, and what holds the viewer.
        QVERIFY(bar().getTabWidgetFromId(MT::SetList)->findChild<QWidget *>(u"setlist-tab"_s));
        QCOMPARE(bar().canon2File()->objectName(), u"canon2file-tab"_s);
        QVERIFY(bar().getTabWidgetFromId(MT::Viewer)->findChild<Viewer_Tab *>());
        QVERIFY(bar().getTabWidgetFromId(MT::IMgmt)->findChild<IndexManagementTab *>());
        QCOMPARE(output()->objectName(), u"resultsText"_s);
        QVERIFY(output()->isReadOnly());
        QVERIFY(output()->toPlainText().isEmpty());
    }

    void an_unknown_tab_is_reported_and_changes_nothing()
    {
        BusSpy zoom(m_frame->bus(),
                    QString::fromUtf16(media_signals::sig_fullscreen_button_clicked), 0);
        tw_test::CaptureStream out(stdout);
        m_frame->emit_signal(shell_signals::sig_select_tab, {42});
        m_frame->emit_signal(shell_signals::sig_toggle_tab_visibility, {42});
        // Each of the two signals prints the same line once, hence the line twice.
        QCOMPARE(out.text(), u"ERROR: tabId '42' not found in tabWidgets\n"_s.repeated(2));
        QCOMPARE(tabs()->currentIndex(), int(MT::SetList));
        QCOMPARE(hidden_tabs(), (QList<int>{MT::Reports, MT::IMgmt, MT::Results}));
        QCOMPARE(zoom.count(), 0);
    }

    void selecting_a_tab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("zoom_requests");
        QTest::newRow("viewer") << int(MT::Viewer) << 1;
        QTest::newRow("music index") << int(MT::Index) << 0;
        QTest::newRow("edit") << int(MT::Edit) << 0;
        // A hidden tab's page can still be made current.
        QTest::newRow("command output (hidden)") << int(MT::Results) << 0;
    }
    void selecting_a_tab()
    {
        QFETCH(int, tab);
        QFETCH(int, zoom_requests);
        BusSpy zoom(m_frame->bus(),
                    QString::fromUtf16(media_signals::sig_fullscreen_button_clicked), 0);
        m_frame->emit_signal(shell_signals::sig_select_tab, {tab});
        QCOMPARE(tabs()->currentWidget(), bar().getTabWidgetFromId(tab));
        QCOMPARE(zoom.count(), zoom_requests);
        // With the zoom window closed, the request opens nothing.
        QVERIFY(
            !bar().getTabWidgetFromId(MT::Viewer)->findChild<Viewer_Tab *>()->fullscreen_mode());
    }

    void visibility_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("visible");
        QTest::newRow("shown tab") << int(MT::Edit) << true;
        QTest::newRow("hidden tab") << int(MT::Reports) << false;
    }
    void visibility()
    {
        QFETCH(int, tab);
        QFETCH(bool, visible);
        QCOMPARE(tabs()->isTabVisible(tab), visible);
        // Two toggles bring the tab back to its starting state: Edit goes shown, hidden, shown,
        // and Reports hidden, shown, hidden.
        m_frame->emit_signal(shell_signals::sig_toggle_tab_visibility, {tab});
        QCOMPARE(tabs()->isTabVisible(tab), !visible);
        m_frame->emit_signal(shell_signals::sig_toggle_tab_visibility, {tab});
        QCOMPARE(tabs()->isTabVisible(tab), visible);

        // Any non-zero flag shows, zero hides; setting what is already so changes
        // nothing.
        for (int flag : {2, 2, 0, 0, 1}) {
            // The tab is shown after 2 and 2, hidden after 0 and 0, and shown after 1, so repeats
            // and changes are both covered whichever state it starts in.
            m_frame->emit_signal(shell_signals::sig_set_tab_visibility, {tab, flag});
            QCOMPARE(tabs()->isTabVisible(tab), flag != 0);
        }
        // Hiding keeps the tab in the widget, so the indexes of the other tabs do not shift.
        QCOMPARE(tabs()->count(), MT::count);
    }

    void pieces_without_a_line_end_continue_the_line()
    {
        add(u"Building "_s);
        add(u"tables"_s);
        // The line end inside this piece breaks the text, and the one at its end lets "last" start
        // a line of its own.
        add(u" ... done\nnext line\n"_s);
        add(u"last"_s);
        QCOMPARE(output()->toPlainText(), u"Building tables ... done\nnext line\nlast"_s);
    }

    void a_user_selection_does_not_move_the_output()
    {
        add(u"first line\nsecond line\n"_s);
        // The user selects "first" and leaves the cursor at the very start.
        QTextCursor selection(output()->document());
        selection.setPosition(0);
        // The anchor stays at 0 while the position moves to 5, which selects the five characters
        // of "first".
        selection.setPosition(5, QTextCursor::KeepAnchor);
        // A QTextCursor made from the document is separate from the widget's; it counts as the
        // user's only once it is set.
        output()->setTextCursor(selection);
        add(u"third"_s);
        add(u" line\n"_s);
        QCOMPARE(output()->toPlainText(), u"first line\nsecond line\nthird line\n"_s);
        QCOMPARE(output()->textCursor().selectedText(), u"first"_s);

        // A cursor in the middle, nothing selected: the same.
        QTextCursor middle(output()->document());
        middle.setPosition(3);
        output()->setTextCursor(middle);
        add(u"end"_s);
        QVERIFY(output()->toPlainText().endsWith(u"third line\nend"_s));
        // Text added at the end leaves earlier positions alone, so the cursor is still inside
        // "first".
        QCOMPARE(output()->textCursor().position(), 3);
    }

    void after_a_clear_the_next_piece_starts_at_the_top()
    {
        add(u"old output, no line end"_s);
        QTextCursor cursor(output()->document());
        // The old text has no line end and the cursor stands inside it; neither may affect where
        // the next piece goes after the clear.
        cursor.setPosition(4);
        output()->setTextCursor(cursor);
        m_frame->emit_signal(core_signals::sig_clear_results);
        QVERIFY(output()->toPlainText().isEmpty());
        add(u"new\n"_s);
        // An exact match, so a blank line left at the top by the clear would fail here.
        QCOMPARE(output()->toPlainText(), u"new\n"_s);
    }
};

QTEST_MAIN(TestMainTabBar)
#include "test_tw_main_tabbar.moc"
