// The appearance: the appearances offered, the widget style, the style sheet set on
// the application, the announcement of a theme and the palette dump.

#include "core/fb_config.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_ready_sheets.h"
#include "core/tw_style.h"
#include "tests/support/capture_streams.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using tw_test::Outcome;
using tw_test::run_captured;

namespace {

// What Qt says while a sheet is applied; it reports a sheet it cannot parse only
// through its message handler.
QStringList s_qt_messages;
// qInstallMessageHandler takes a plain function pointer, which cannot capture anything; that is
// why the messages collect in a file-level list. While installed, it takes every message of any
// type and passes none on.
void record_qt_message(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_qt_messages << message;
}

// A window with one of each widget kind the sheets style, shown so that every
// rule of a new sheet is parsed and applied.
class SampleWindow : public QWidget {
public:
    // The widgets are created without a parent. Adding them to a layout that belongs to this
    // window makes the window their parent, so it deletes them and the raw pointers kept here own
    // nothing.
    SampleWindow()
    {
        auto *layout = new QVBoxLayout(this);
        m_line = new QLineEdit;
        layout->addWidget(m_line);
        layout->addWidget(new QPushButton(u"Push"_s));
        layout->addWidget(new QCheckBox(u"Check"_s));
        layout->addWidget(new QRadioButton(u"Radio"_s));
        auto *combo = new QComboBox;
        combo->addItems({u"one"_s, u"two"_s});
        layout->addWidget(combo);
        layout->addWidget(new QTextEdit);
        layout->addWidget(new QSlider(Qt::Horizontal));
        layout->addWidget(new QScrollBar(Qt::Vertical));
        auto *group = new QGroupBox(u"Group"_s);
        group->setLayout(new QVBoxLayout);
        group->layout()->addWidget(new QPushButton(u"In group"_s));
        layout->addWidget(group);
        auto *tabs = new QTabWidget;
        tabs->addTab(new QWidget, u"First"_s);
        tabs->addTab(new QWidget, u"Second"_s);
        layout->addWidget(tabs);
        auto *table = new QTableView;
        // setModel does not take ownership, so the table is made the model's parent and deletes
        // it.
        auto *model = new QStandardItemModel(3, 2, table);
        table->setModel(model);
        // Without this the table would not draw its second row colour, and a sheet's rule for it
        // would go unused.
        table->setAlternatingRowColors(true);
        layout->addWidget(table);
        // A menu is a popup window of its own, so it is a child of this window but stays out of
        // the layout.
        m_menu = new QMenu(this);
        m_menu->addAction(u"Entry"_s);
        resize(400, 600);
    }
    // Polishes every child again, as a change of sheet does for shown widgets.
    void polish_all()
    {
        for (QWidget *child : findChildren<QWidget *>())
            child->ensurePolished();
        m_menu->ensurePolished();
        // Delivers the events that the change of sheet has posted, so that a grab afterwards sees
        // the new look.
        QCoreApplication::processEvents();
    }
    // The background of the empty line edit, away from its border.
    QColor line_edit_background() const
    {
        // The image is measured in device pixels, so its middle is found from its own size and not
        // the widget's, which holds on a scaled screen too. With no text in the field, the middle
        // pixel is plain background.
        const QImage image = m_line->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

private:
    QLineEdit *m_line = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace

// The Config functions called here are static and act on the whole application: its style, its
// sheet and the services in the Store. What one test sets is therefore still in force when the
// next begins, and a test that depends on a starting style sets it itself. The sample window is
// shared by all tests, while the recorded boxes and Qt messages are cleared before each.
class TestFbConfigUi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Warnings that would go to the user land in m_boxes instead, so a test can require that
        // there were none. The hook captures this and must not be called once the test object is
        // gone.
        store_hooks::set_message(store_hooks::Message::Warn,
                                 [this](const QString &text) { m_boxes << text; });
        m_window = std::make_unique<SampleWindow>();
        m_window->show();
        // Later tests change sheets on a window already on screen; going on before it is exposed
        // could grab a widget that was never laid out.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Qt Test calls init() before each test function and again before each data row, so no row
    // sees the messages of the one before.
    void init()
    {
        m_boxes.clear();
        s_qt_messages.clear();
    }

    void appearances_listed_own_sorted_then_ready_made();
    void set_style_by_factory_name();
    void appearance_sheets_data();
    void appearance_sheets();
    void unknown_appearance_prints_and_takes_dark();
    void announce_under_own_theme_data();
    void announce_under_own_theme();
    void dump_palette_without_differences();
    void dump_palette_differences();

private:
    // Created in initTestCase and not shared beyond this object, which QTEST_MAIN destroys before
    // the QApplication, as widgets require.
    std::unique_ptr<SampleWindow> m_window;
    QStringList m_boxes;
};

void TestFbConfigUi::appearances_listed_own_sorted_then_ready_made()
{
    // Eight own themes in sorted order, then the two ready-made ones. Sorting the whole list would
    // put QDark before ROZ-Ozora, so this order also proves that the ready-made names are appended
    // after the sort.
    const QStringList expected{u"Dark"_s,  u"Dark-Amber"_s, u"Dark-Blue"_s,  u"Dark-Red"_s,
                               u"Exp"_s,   u"Light"_s,      u"Light-Blue"_s, u"ROZ-Ozora"_s,
                               u"QDark"_s, u"QLight"_s};
    // Before the constants exist, and with them.
    QCOMPARE(Config::get_appearances(), expected);
    Const constants;
    Store().set_service(u"Const"_s, &constants);
    QCOMPARE(Config::get_appearances(), expected);
    // The constants keep their own order; only the list offered is sorted.
    QCOMPARE(constants.Appearances.first(), u"Exp"_s);
    // The Store was given the address of a local object, so the entry is cleared before that
    // object goes out of scope. The type is spelled out because it cannot be deduced from nullptr.
    Store().set_service<Const>(u"Const"_s, nullptr);
}

void TestFbConfigUi::set_style_by_factory_name()
{
    // A command run has no widget styles to offer; the graphical start-up fills
    // them from Qt's factory.
    Const constants;
    QVERIFY(constants.system_styles.isEmpty());
    tw_constants::fill_system_styles(constants);
    QCOMPARE(constants.system_styles, QStyleFactory::keys());
    QVERIFY(constants.system_styles.contains(u"Fusion"_s));

    for (const QString &style : constants.system_styles) {
        Config::setStyle(style);
        // Style names are matched without regard to case by the factory, and name() may spell one
        // differently from its key, so both sides are lowered.
        QCOMPARE(QApplication::style()->name().toLower(), style.toLower());
        // overrideCursor() is null only when no override is left, so a wait cursor set and not
        // restored would fail here.
        QVERIFY(!QApplication::overrideCursor());
    }
    // Gives the unknown name below a known style to leave in force; otherwise it would be
    // whichever key came last in the loop.
    Config::setStyle(u"Fusion"_s);
    // A name the factory does not know keeps the style in force, silently.
    const Outcome outcome = run_captured([] { Config::setStyle(u"NoSuchStyle"_s); });
    QCOMPARE(QApplication::style()->name().toLower(), u"fusion"_s);
    QCOMPARE(outcome.out, QString());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(m_boxes.isEmpty());
}

void TestFbConfigUi::appearance_sheets_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::addColumn<QString>("expected_sheet");
    // The colour the line edit's background must show: the theme's own, or the
    // ready-made sheet's, which the geometry laid over it must not hide.
    QTest::addColumn<QColor>("line_edit_bg");
    // The expected sheet and colour come from tw_style itself, so a new theme gets its row without
    // a change here.
    for (const QString &theme : tw_style::getThemeNames())
        QTest::newRow(qPrintable(theme)) << theme << tw_style::getStyle(theme)
                                         << QColor(tw_style::getOneStyle(theme, u"lineedit_bg"_s));
    // The ready-made sheets have no theme entry to look a colour up in, so the two rows state it
    // as a literal.
    QTest::newRow("QDark") << u"QDark"_s
                           << tw_ready_sheets::dark_sheet() + tw_style::getStyleGeometry()
                           << QColor(u"#1e1f22"_s);
    QTest::newRow("QLight") << u"QLight"_s
                            << tw_ready_sheets::light_sheet() + tw_style::getStyleGeometry()
                            << QColor(u"#ffffff"_s);
}

void TestFbConfigUi::appearance_sheets()
{
    QFETCH(QString, appearance);
    QFETCH(QString, expected_sheet);
    QFETCH(QColor, line_edit_bg);
    // Every row starts from the same widget style, whatever an earlier test left. It is set before
    // the handler goes in, so its messages are not counted against the sheet.
    Config::setStyle(u"Fusion"_s);

    const QtMessageHandler previous = qInstallMessageHandler(record_qt_message);
    const Outcome outcome = run_captured([&] { Config::setAppearance(appearance); });
    m_window->polish_all();
    const QColor shown = m_window->line_edit_background();
    // Restored only after polishing and grabbing, so that complaints made while widgets are being
    // styled are caught, and before the first check, because a failing check returns at once and
    // would leave the handler installed.
    qInstallMessageHandler(previous);

    const QString sheet = qApp->styleSheet();
    QCOMPARE(sheet, expected_sheet);
    // Double braces are not style sheet syntax; a pair found here would be a template mark that
    // was never filled in.
    QVERIFY(!sheet.contains(u"{{"_s));
    QVERIFY(!sheet.contains(u"}}"_s));
    // Only messages containing "parse" count, as in Qt's complaint that it could not parse a
    // stylesheet. Other messages are tolerated, but all are printed on failure.
    QVERIFY2(s_qt_messages.filter(u"parse"_s).isEmpty(), qPrintable(s_qt_messages.join(u"\n"_s)));
    // name() gives the #rrggbb form, so alpha and the way each colour is stored do not take part
    // in the comparison.
    QCOMPARE(shown.name(), line_edit_bg.name());
    QCOMPARE(outcome.out, QString());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    if (appearance.startsWith(u'Q')) {
        // The ready-made sheet first, then the geometry; each on its own dark or
        // light ground.
        QVERIFY(sheet.endsWith(tw_style::getStyleGeometry()));
        // Lightness is the mean of the largest and smallest component, from 0 to 255. For #1e1f22
        // that is (34 + 30) / 2 = 32, below 64 and so dark; for #ffffff it is 255.
        QCOMPARE(line_edit_bg.lightness() < 64, appearance == u"QDark");
    }
}

void TestFbConfigUi::unknown_appearance_prints_and_takes_dark()
{
    const Outcome outcome = run_captured([] { Config::setAppearance(u"Foo"_s); });
    QCOMPARE(outcome.out, u"ERROR-DEV: Appearance 'Foo' not found in lists\n"_s);
    QCOMPARE(outcome.status, -1);
    // In a full run the sheet before this test is that of QLight, the last data row, so a call
    // that merely kept the old sheet would fail.
    QCOMPARE(qApp->styleSheet(), tw_style::getStyle(u"Dark"_s));
    // A line for the developer, no box for the user.
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

// Only the two ready-made names are translated, to the own theme of the same ground. Any other
// name passes through as it is, even one that no list contains.
void TestFbConfigUi::announce_under_own_theme_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::addColumn<QString>("announced");
    QTest::newRow("QDark as Dark") << u"QDark"_s << u"Dark"_s;
    QTest::newRow("QLight as Light") << u"QLight"_s << u"Light"_s;
    QTest::newRow("Light as itself") << u"Light"_s << u"Light"_s;
    QTest::newRow("own theme unchanged") << u"Dark-Blue"_s << u"Dark-Blue"_s;
    QTest::newRow("unknown unchanged") << u"Foo"_s << u"Foo"_s;
}

void TestFbConfigUi::announce_under_own_theme()
{
    QFETCH(QString, appearance);
    QFETCH(QString, announced);
    SigMan bus;
    // updateIcons is static and gets no bus passed in; it can reach this one only through the
    // Store.
    Store().set_service(u"sigman"_s, &bus);
    const QString signal = QString::fromUtf16(core_signals::sig_appearance);
    bus.register_signal(signal, PayloadKinds{PayloadKind::Object});
    QStringList received;
    bus.register_slot(u"slot_first"_s,
                      BusSlot::of(u"first"_s, {u"theme"_s}, [&](const QVariantList &args) {
                          // value(0) yields an invalid QVariant when no argument came, so a
                          // missing theme shows as a bare "first:" in the comparison instead of an
                          // assertion.
                          received << u"first:"_s % args.value(0).toString();
                      }));
    bus.register_slot(u"slot_second"_s,
                      BusSlot::of(u"second"_s, {u"theme"_s}, [&](const QVariantList &args) {
                          received << u"second:"_s % args.value(0).toString();
                      }));
    // The order of these two calls is the order expected in received.
    bus.connect(signal, u"slot_first"_s);
    bus.connect(signal, u"slot_second"_s);

    Config::updateIcons(appearance);
    // Cleared before the check, since a failing QCOMPARE returns and would leave the Store
    // pointing at a destroyed bus.
    Store().set_service<SigMan>(u"sigman"_s, nullptr);
    QCOMPARE(received, (QStringList{u"first:"_s % announced, u"second:"_s % announced}));
}

void TestFbConfigUi::dump_palette_without_differences()
{
    QPalette palette;
    // Each role its own colour, the same in every group.
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        if (role != QPalette::NoRole)
            palette.setColor(QPalette::ColorRole(role), QColor(role * 10, 255 - role, 0x0a));
    // Window is role 10, so its red is 100 (64), its green 245 (f5) and its blue 0a, giving
    // #64f50a. The lines follow the dump's own order, not the numbers: WindowText is role 0 but
    // comes second. Both difference headings appear even with nothing under them.
    const QStringList expected{
        QString(),
        u"Palette:"_s,
        u"Window               #64f50a"_s,
        u"WindowText           #00ff0a"_s,
        u"Base                 #5af60a"_s,
        u"AlternateBase        #a0ef0a"_s,
        u"ToolTipBase          #b4ed0a"_s,
        u"ToolTipText          #beec0a"_s,
        u"Text                 #3cf90a"_s,
        u"Button               #0afe0a"_s,
        u"ButtonText           #50f70a"_s,
        u"BrightText           #46f80a"_s,
        u"Highlight            #78f30a"_s,
        u"HighlightedText      #82f20a"_s,
        u"Link                 #8cf10a"_s,
        u"LinkVisited          #96f00a"_s,
        u"PlaceholderText      #c8eb0a"_s,
        QString(),
        u"Inactive differences:"_s,
        QString(),
        u"Disabled differences:"_s,
    };
    QCOMPARE(Config::dump_palette_lines(palette), expected);
    // The menu entry's print goes to standard output, the same lines.
    const Outcome outcome = run_captured([&] { Config::dump_palette(palette); });
    // join() puts a break between lines only, so the last one needs its own.
    QCOMPARE(outcome.out, expected.join(u'\n') + u'\n');
}

void TestFbConfigUi::dump_palette_differences()
{
    QPalette palette;
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        if (role != QPalette::NoRole)
            palette.setColor(QPalette::ColorRole(role), QColor(u"#101010"_s));
    // The calls that name a group come after the loop, which sets all groups and would overwrite
    // them.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(u"#ff0000"_s));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(u"#00ff00"_s));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(u"#0000ff"_s));
    // A role outside the fifteen that differs is not listed.
    palette.setColor(QPalette::Disabled, QPalette::Shadow, QColor(u"#ffffff"_s));

    const QStringList lines = Config::dump_palette_lines(palette, u"Current"_s);
    // A blank line and the heading, 15 roles, a blank line and heading with one inactive
    // difference, then the same with two disabled ones: 24 lines.
    QCOMPARE(lines.size(), 2 + 15 + 2 + 1 + 2 + 2);
    QCOMPARE(lines.at(1), u"Current:"_s);
    // Index 17 skips the first 2 + 15 lines and leaves seven. The extra parentheses keep the macro
    // from splitting the list at its commas.
    QCOMPARE(lines.mid(17), (QStringList{
                                QString(),
                                u"Inactive differences:"_s,
                                u"Highlight            Active: #101010  Inactive: #ff0000"_s,
                                QString(),
                                u"Disabled differences:"_s,
                                u"Text                 Active: #101010  Disabled: #00ff00"_s,
                                u"PlaceholderText      Active: #101010  Disabled: #0000ff"_s,
                            }));
}

// Widgets, styles and the application sheet need a full QApplication, so this test needs a Qt
// platform that can show windows.
QTEST_MAIN(TestFbConfigUi)
#include "test_fb_config_ui.moc"
