// The themes, the colour arithmetic and the style-sheet renderings.

#include "core/tw_style.h"

#include "core/Store.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"

#include <QColor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// HSV triples of the theme table, whole components cut as the program cuts them.
QString hsv(double h, double s, double v)
{
    // int() cuts the fraction before QColor sees it, so hsv(260, 0, 127.5) is built from 127 and
    // gives "#7f7f7f"; rounding would give "#808080" and miss the expected colour.
    return QColor::fromHsv(int(h), int(s), int(v)).name();
}

// The position in this list ties the fixtures together: expected_bases() returns its twelve
// colours in this order, and apply_macos() and theme_colours() find a cell through indexOf().
// Moving a name here means moving that cell in the list of each theme.
const QStringList bases{u"B0"_s, u"B1"_s, u"B2"_s, u"T"_s,  u"Td"_s, u"Xg"_s,
                        u"St"_s, u"Sr"_s, u"A"_s,  u"Ad"_s, u"Xs"_s, u"Xt"_s};

// The base colours as the theme table gives them, off macOS, in the order of
// `bases`; derived cells as their derivation comes out.
QStringList expected_bases(const QString &theme)
{
    // A name that matches none of the comparisons falls through to the ROZ-Ozora colours, so a new
    // theme needs a branch of its own before that last return.
    if (theme == u"Exp")
        return {hsv(260, 255, 32),   hsv(260, 255, 96),    hsv(260, 255, 160),
                hsv(260, 0, 255),    hsv(260, 0, 127.5),   u"#808080"_s,
                hsv(290, 255, 160),  u"#a00000"_s,         hsv(230, 255, 32),
                hsv(230, 127.5, 32), hsv(275, 127.5, 192), hsv(245, 127.5, 192)};
    if (theme == u"Light")
        return {u"#fafafa"_s, u"#f5f5f5"_s, u"#e1e1e1"_s,       u"#000000"_s,
                u"#a0a0a0"_s, u"#c0c0c0"_s, u"#ffa0a0"_s,       u"#ffa0a0"_s,
                u"#a0ffa0"_s, u"#80c080"_s, hsv(240, 128, 255), hsv(240, 64, 255)};
    if (theme == u"Dark")
        return {u"#202020"_s, u"#303030"_s, u"#404040"_s,       u"#ffffff"_s,
                u"#7f7f7f"_s, u"#808080"_s, u"#800000"_s,       u"#a00000"_s,
                u"#008000"_s, u"#408040"_s, hsv(240, 128, 192), hsv(240, 64, 128)};
    // The value 45.9 carries over into later cells: times 1.5 it is 68.85, cut to 68; times 2 it
    // is 91.8, cut to 91; times 3 it is 137.7, cut to 137 in the last cell.
    if (theme == u"Dark-Blue")
        return {hsv(210, 132.6, 45.9), hsv(210, 132.6, 68), hsv(210, 132.6, 91),
                u"#f0f0ff"_s,          u"#78787f"_s,        u"#8080c0"_s,
                u"#800000"_s,          u"#a00000"_s,        u"#008000"_s,
                u"#408040"_s,          hsv(240, 128, 192),  hsv(210, 132.6, 137)};
    // Five cells are multiples of (40, 10, 5): once, twice and three times for B0, B1 and B2, six
    // times for Xs (240, 60, 30) and four times for Xt (160, 40, 20).
    if (theme == u"Dark-Red")
        return {u"#280a05"_s, u"#50140a"_s, u"#781e0f"_s, u"#f0f0ff"_s, u"#78787f"_s, u"#c08080"_s,
                u"#800000"_s, u"#0000a0"_s, u"#008000"_s, u"#408040"_s, u"#f03c1e"_s, u"#a02814"_s};
    // The cells of hue 20 agree with a value of 23.97 taken once, twice, four times and ten times:
    // 23, 47, 95 and 239 after the cut.
    if (theme == u"Dark-Amber")
        return {hsv(20, 255, 23), hsv(20, 255, 47), hsv(20, 255, 95),  u"#ffc530"_s,
                u"#7f6218"_s,     u"#804000"_s,     u"#804000"_s,      u"#0000a0"_s,
                u"#008000"_s,     u"#408040"_s,     hsv(20, 255, 239), hsv(20, 255, 95)};
    // B1 is B0 times 0.98 in each channel: 230 gives 225.4, cut to e1, and 255 gives 249.9, cut to
    // f9.
    if (theme == u"Light-Blue")
        return {u"#e6e6ff"_s, u"#e1e1f9"_s, u"#cfcfe5"_s,       u"#000040"_s,
                u"#a0a0ff"_s, u"#c0c0c0"_s, u"#ffa0a0"_s,       u"#ffa0a0"_s,
                u"#a0ffa0"_s, u"#80c080"_s, hsv(240, 128, 255), hsv(240, 64, 255)};
    // ROZ-Ozora
    return {hsv(67.83, 67, 173),    hsv(67.83, 67, 200), hsv(67.83, 67, 225),  u"#000000"_s,
            u"#408070"_s,           u"#c0c0c0"_s,        hsv(157.65, 90, 144), u"#5d907d"_s,
            hsv(157.65, 90, 158.4), u"#80c080"_s,        hsv(67.83, 90, 220),  hsv(67.83, 64, 250)};
}

// The three themes whose seeds differ on macOS, with the cells that change.
void apply_macos(const QString &theme, QStringList &colors)
{
    // Writes into the caller's list. A base name absent from `bases` would give index -1, which is
    // out of range for the list.
    const auto set = [&](const QString &base, const QString &color) {
        colors[bases.indexOf(base)] = color;
    };
    // The five themes without a branch leave the list as it came. In the amber branch Xs reaches
    // the ceiling: 47.94 times 10 is 479.4, held at 255.
    if (theme == u"Dark") {
        set(u"B0"_s, hsv(0, 0, 48));
        set(u"B1"_s, hsv(0, 0, 72));
        set(u"B2"_s, hsv(0, 0, 96));
    } else if (theme == u"Dark-Blue") {
        set(u"B0"_s, hsv(210, 132.6, 38.25));
        set(u"B1"_s, hsv(210, 132.6, 57));
        set(u"B2"_s, hsv(210, 132.6, 76));
        set(u"Xt"_s, hsv(210, 132.6, 114));
    } else if (theme == u"Dark-Amber") {
        set(u"B0"_s, hsv(20, 255, 47));
        set(u"B1"_s, hsv(20, 255, 95));
        set(u"B2"_s, hsv(20, 255, 191));
        set(u"Xs"_s, hsv(20, 255, 255));
        set(u"Xt"_s, hsv(20, 255, 191));
    }
}

// Each colour role and the base colour it takes in every theme.
const std::vector<std::pair<QString, QString>> role_bases{
    {u"title_color"_s, u"T"_s},
    {u"qwidget_text"_s, u"T"_s},
    {u"qwidget_text_dis"_s, u"Td"_s},
    {u"qwidget_bg"_s, u"B0"_s},
    {u"button"_s, u"T"_s},
    {u"button_bg"_s, u"A"_s},
    {u"button_disabled"_s, u"T"_s},
    {u"button_disabled_bg"_s, u"Ad"_s},
    {u"tab_bg"_s, u"B1"_s},
    {u"tab_bg_selected"_s, u"St"_s},
    {u"lineedit"_s, u"T"_s},
    {u"lineedit_bg"_s, u"B1"_s},
    {u"lineedit_title"_s, u"T"_s},
    {u"lineedit_title_bg"_s, u"A"_s},
    {u"textedit"_s, u"T"_s},
    {u"textedit_bg"_s, u"B1"_s},
    {u"combo"_s, u"T"_s},
    {u"combo_bg"_s, u"B1"_s},
    {u"table"_s, u"T"_s},
    {u"table_bg"_s, u"B1"_s},
    {u"table_bg_alt"_s, u"B2"_s},
    {u"table_bg_sel"_s, u"Sr"_s},
    {u"table_bg_head"_s, u"Xt"_s},
    {u"scroll_bar"_s, u"Xs"_s},
    {u"group_box"_s, u"Xg"_s},
};

// The rules of a sheet: selectors and the text between the braces.
struct Rule {
    // Everything between the previous closing brace and this rule's opening one, trimmed, so a
    // list of several selectors stays one string.
    QString selectors;
    // Trimmed at both ends only: line breaks and indentation between declarations stay, and a body
    // of nothing but blanks becomes empty.
    QString body;
};
// Rules come back in sheet order, and the tests address them by position, so a rule added to or
// taken from the sheet shifts the numbers used further down. The pattern knows no nested braces.
QList<Rule> rules_of(const QString &sheet)
{
    static const QRegularExpression rule(u"([^{}]+)\\{([^{}]*)\\}"_s);
    QList<Rule> rules;
    for (const QRegularExpressionMatch &m : rule.globalMatch(sheet))
        rules.append({m.captured(1).trimmed(), m.captured(2).trimmed()});
    return rules;
}

// The Store's constants for one test: a record whose platform the test chooses.
class PlatformScope {
public:
    // The scope owns the constants and hands the Store a bare pointer, so it must outlive each
    // call that is to see the chosen platform. Keep it in a named variable; a temporary would end
    // at once.
    explicit PlatformScope(const QString &platform) : m_const(std::make_unique<Const>())
    {
        m_const->Platform = platform;
        Store().set_service(u"Const"_s, m_const.get());
    }
    // The destructor's body runs before m_const is destroyed, so the Store gives up the pointer
    // while the object still exists. The template argument is spelled out because nullptr carries
    // no type to deduce it from.
    ~PlatformScope() { Store().set_service<Const>(u"Const"_s, nullptr); }
    // A second holder would withdraw the constants at its own end while the first was still in
    // use.
    PlatformScope(const PlatformScope &) = delete;
    PlatformScope &operator=(const PlatformScope &) = delete;

private:
    std::unique_ptr<Const> m_const;
};

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the rows for the slot
// without that ending, which then runs once for each row.
class TestTwStyle : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and before each data row, so a warning counted in one test
    // cannot come from an earlier one. It clears only the collected texts, not what the style code
    // remembers about names it has reported.
    void init() { m_warnings.clear(); }
    void initTestCase()
    {
        // Installed once, before the first test: warnings land in a list that can be compared. The
        // handler captures this and so relies on the test object being alive.
        store_hooks::set_message(store_hooks::Message::Warn,
                                 [this](const QString &text) { m_warnings << text; });
    }

    void colour_arithmetic();
    void adjust_hex_data();
    void adjust_hex();
    void theme_colours_data();
    void theme_colours();
    void theme_names_and_table_agree();
    void every_theme_renders_whole_sheet_data();
    void every_theme_renders_whole_sheet();
    void sizes_off_macos();
    void sizes_on_macos();
    void unknown_theme_warns_once_per_name_then_dark();
    void unknown_role_is_an_error();
    void geometry_sheet_keeps_no_colour();

private:
    // Warning texts since the last init(), in the order they were raised.
    QStringList m_warnings;
};

void TestTwStyle::colour_arithmetic()
{
    using tw_style::Hsv;
    using tw_style::Rgb;
    // The expected value stands in parentheses because the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    QCOMPARE(tw_style::adjust(Rgb{250, 250, 250}, 0.98), (Rgb{245, 245, 245}));
    // 255 times 0.9 is 229.5 and becomes 229: channels are cut, not rounded.
    QCOMPARE(tw_style::adjust(Rgb{230, 230, 255}, 0.9), (Rgb{207, 207, 229}));
    // Held at 255, each channel on its own.
    QCOMPARE(tw_style::adjust(Rgb{40, 10, 5}, 7), (Rgb{255, 70, 35}));
    // 47.94 times 10 is 479.4, which is held at 255.
    QCOMPARE(tw_style::adjustV(Hsv{20, 255, 47.94}, 10), (Hsv{20, 255, 255}));
    // Hue and saturation keep their fractions; the value is truncated.
    QCOMPARE(tw_style::adjustV(Hsv{210, 132.6, 45.9}, 1.5), (Hsv{210, 132.6, 68}));
    // A factor of 1 is not a plain copy: the value still loses its fraction, 23.97 becoming 23.
    QCOMPARE(tw_style::adjustV(Hsv{20, 255, 23.97}, 1), (Hsv{20, 255, 23}));
    // With saturation 0 the hue has no effect and each channel equals the value, 32 or hex 20.
    QCOMPARE(tw_style::color_text(Hsv{0, 0, 32}), u"#202020"_s);
    QCOMPARE(tw_style::color_text(Rgb{40, 10, 5}), u"#280a05"_s);
}

void TestTwStyle::adjust_hex_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("expected");
    QTest::newRow("white halved truncates") << u"#ffffff"_s << 0.5 << u"#7f7f7f"_s;
    // Worked by channel: ff gives 127.5, cut to 7f; c5 is 197 and gives 98.5, cut to 62; 30 is 48
    // and gives 24, or 18.
    QTest::newRow("amber halved") << u"#ffc530"_s << 0.5 << u"#7f6218"_s;
    QTest::newRow("blue-white halved") << u"#f0f0ff"_s << 0.5 << u"#78787f"_s;
    // The factor of 1 isolates the letter case: upper-case digits are accepted, and the answer is
    // in lower case.
    QTest::newRow("upper-case digits read") << u"#FFC530"_s << 1.0 << u"#ffc530"_s;
    // 80 doubled is 256, one above the ceiling, and is held at ff, while 10 doubled is simply 20.
    QTest::newRow("held at ff") << u"#80ff10"_s << 2.0 << u"#ffff20"_s;
    // 16 halved is 8, which must be written 08; without the zero the text would be too short for a
    // colour.
    QTest::newRow("small stays two digits") << u"#101010"_s << 0.5 << u"#080808"_s;
}

void TestTwStyle::adjust_hex()
{
    QFETCH(QString, color);
    QFETCH(double, factor);
    QFETCH(QString, expected);
    QCOMPARE(tw_style::adjustHex(color, factor), expected);
}

void TestTwStyle::theme_colours_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("theme");
    // Eight themes on two platforms make sixteen rows. The names come from the code under test,
    // and theme_names_and_table_agree() is what pins that list.
    for (const QString &platform : {u"Linux"_s, u"MacOS"_s})
        for (const QString &theme : tw_style::getThemeNames())
            QTest::addRow("%s %s", qPrintable(platform), qPrintable(theme)) << platform << theme;
}

// Every role of every theme, against the base colours that the theme table gives
// and the role table maps, through both ways of asking.
void TestTwStyle::theme_colours()
{
    QFETCH(QString, platform);
    QFETCH(QString, theme);
    // Must stand before the first call into tw_style, since the platform decides which seeds the
    // table is built from.
    const PlatformScope scope(platform);
    QStringList expected = expected_bases(theme);
    if (platform == u"MacOS")
        apply_macos(theme, expected);

    // The first row holds "Name" with the theme names; each later row holds a role with one colour
    // per theme, in the order of role_bases.
    const tw_style::ThemeData data = tw_style::getThemeData();
    QCOMPARE(qsizetype(data.size()), qsizetype(1 + role_bases.size()));
    QCOMPARE(data.front().first, u"Name"_s);
    // indexOf() gives -1 for a missing theme, so the check that follows protects the at(column)
    // calls in the loop.
    const qsizetype column = data.front().second.indexOf(theme);
    QVERIFY(column >= 0);
    for (size_t i = 0; i < role_bases.size(); ++i) {
        const auto &[role, base] = role_bases[i];
        const QString want = expected.at(bases.indexOf(base));
        // The offset of 1 steps over the row of names. Comparing the role name here also fixes the
        // order of the rows.
        QCOMPARE(data[i + 1].first, role);
        QCOMPARE(data[i + 1].second.size(), 8);
        // QVERIFY2 is used so that a failure names the role; one data row covers all roles, and
        // two bare colours would not tell which one differs.
        QVERIFY2(
            data[i + 1].second.at(column) == want,
            qPrintable(QString(role % u": "_s % data[i + 1].second.at(column) % u" != "_s % want)));
        QCOMPARE(tw_style::getOneStyle(theme, role), want);
    }
    QVERIFY(m_warnings.isEmpty());
}

void TestTwStyle::theme_names_and_table_agree()
{
    // The order matters as well as the names: it gives the columns of the theme table.
    const QStringList names{u"Exp"_s,      u"Light"_s,      u"Dark"_s,       u"Dark-Blue"_s,
                            u"Dark-Red"_s, u"Dark-Amber"_s, u"Light-Blue"_s, u"ROZ-Ozora"_s};
    QCOMPARE(tw_style::getThemeNames(), names);
    QCOMPARE(tw_style::getThemeData().front().second, names);
    // The constants take their own theme names from here while they are made.
    QCOMPARE(Const().Appearances_TW, names);
}

void TestTwStyle::every_theme_renders_whole_sheet_data()
{
    QTest::addColumn<QString>("theme");
    for (const QString &theme : tw_style::getThemeNames())
        QTest::newRow(qPrintable(theme)) << theme;
}

void TestTwStyle::every_theme_renders_whole_sheet()
{
    QFETCH(QString, theme);
    const QString sheet = tw_style::getStyle(theme);
    QVERIFY(!sheet.contains(u"{{"_s));
    QVERIFY(!sheet.contains(u"}}"_s));
    // Every placeholder had a value: no declaration is left without one.
    QVERIFY(!sheet.contains(QRegularExpression(u":\\s*;"_s)));
    const QList<Rule> rules = rules_of(sheet);
    // The count guards the tests that pick rules by number; if it changes, their positions must be
    // checked again.
    QCOMPARE(rules.size(), 54);
    QCOMPARE(rules.first().selectors, u"QWidget"_s);
    // The comparison is exact, including the line breaks and four blanks of indentation that
    // rules_of() leaves inside a body.
    QCOMPARE(rules.first().body, u"font-size: 9pt;\n    color: "_s %
                                     tw_style::getOneStyle(theme, u"qwidget_text"_s) %
                                     u";\n    background-color: "_s %
                                     tw_style::getOneStyle(theme, u"qwidget_bg"_s) % u";"_s);
    QCOMPARE(rules.last().selectors, u"#aboutText"_s);
    // The group box's border takes the group-box colour.
    QVERIFY(sheet.contains(u"border: 1px solid "_s % tw_style::getOneStyle(theme, u"group_box"_s) %
                           u";"_s));
}

void TestTwStyle::sizes_off_macos()
{
    const PlatformScope scope(u"Linux"_s);
    const QString sheet = tw_style::getStyle(u"Dark"_s);
    QVERIFY(sheet.startsWith(
        u"QWidget {\n    font-size: 9pt;\n    color: #ffffff;\n    background-color: #202020;\n}"_s));
    // Positions count from 0, so at(1) is the second rule of the sheet.
    const QList<Rule> rules = rules_of(sheet);
    QVERIFY(rules.at(1).body.contains(u"font-size: 20pt;"_s)); // #mainTitle
    QCOMPARE(rules.at(2).selectors, u"#subTitle"_s);
    QVERIFY(rules.at(2).body.contains(u"font-size: 19pt;"_s)); // one more than its name
    QVERIFY(rules.at(3).body.contains(u"font-size: 10pt;"_s));
    QVERIFY(rules.at(6).body.startsWith(u"font: 8pt;"_s));      // QGroupBox
    QVERIFY(rules.at(49).body.contains(u"font-size: 16pt;"_s)); // #aboutVersion
    // Shows that the subtitle's 18 points appear nowhere unraised; on macOS the same rule does
    // take 18.
    QVERIFY(!sheet.contains(u"18pt"_s));
}

void TestTwStyle::sizes_on_macos()
{
    const PlatformScope scope(u"MacOS"_s);
    // The expected sizes follow the screen the test runs on, so no pixel number can be written
    // down here, and a GUI application must exist before this call.
    const double dpi = QGuiApplication::primaryScreen()->physicalDotsPerInch();
    // Points are 1/72 inch: at 96 dots per inch 9 points give 12 pixels and 10 points give 13.33,
    // cut to 13. The stated return type turns the result of % into a real QString.
    const auto px = [dpi](int points) -> QString {
        return QString::number(int(std::trunc(points * dpi / 72))) % u"px"_s;
    };
    QCOMPARE(tw_style::pt2px(10), px(10));
    const QList<Rule> rules = rules_of(tw_style::getStyle(u"Dark"_s));
    QVERIFY(rules.at(0).body.startsWith(u"font-size: "_s % px(9) % u";"_s));
    // On macOS the subtitle takes its own size, not one more.
    QVERIFY(rules.at(2).body.contains(u"font-size: "_s % px(18) % u";"_s));
    QVERIFY(rules.at(1).body.contains(u"font-size: "_s % px(20) % u";"_s));
    QVERIFY(rules.at(6).body.startsWith(u"font: "_s % px(8) % u";"_s));
    QVERIFY(!tw_style::getStyle(u"Dark"_s).contains(QRegularExpression(u"\\dpt;"_s)));
}

// The asks build on each other: a name already reported stays silent, and nothing here resets
// that. The calls must keep this order, and no earlier test may use these three names.
void TestTwStyle::unknown_theme_warns_once_per_name_then_dark()
{
    // A ready-made appearance is no theme of the table.
    QCOMPARE(tw_style::getOneStyle(u"QDark"_s, u"qwidget_text"_s), u"#ffffff"_s);
    QCOMPARE(m_warnings, QStringList{u"ERROR-DEV: name 'QDark' not recognized at getOneStyle()"_s});
    // The audio player asks at every play and stop: no second box for the name,
    // from either function.
    QCOMPARE(tw_style::getOneStyle(u"QDark"_s, u"qwidget_text_dis"_s), u"#7f7f7f"_s);
    // The unknown name yields the complete Dark sheet, not an empty one, and getStyle() stays
    // silent because getOneStyle() has already reported the name.
    QCOMPARE(tw_style::getStyle(u"QDark"_s), tw_style::getStyle(u"Dark"_s));
    QCOMPARE(m_warnings.size(), 1);

    // Letter case counts; another name warns on its own, its text escaped for the
    // rich-text box.
    QCOMPARE(tw_style::getStyle(u"dark"_s), tw_style::getStyle(u"Dark"_s));
    QCOMPARE(tw_style::getStyle(u"<i>x</i>"_s), tw_style::getStyle(u"Dark"_s));
    QCOMPARE(m_warnings, (QStringList{u"ERROR-DEV: name 'QDark' not recognized at getOneStyle()"_s,
                                      u"ERROR-DEV: name 'dark' not recognized at getStyle()"_s,
                                      u"ERROR-DEV: name '&lt;i&gt;x&lt;/i&gt;' not recognized "
                                      "at getStyle()"_s}));
}

void TestTwStyle::unknown_role_is_an_error()
{
    // An unknown theme falls back to Dark, but an unknown role raises, and does so without a
    // warning first.
    QVERIFY_THROWS_EXCEPTION(TracedError, tw_style::getOneStyle(u"Dark"_s, u"no_such_role"_s));
    QVERIFY(m_warnings.isEmpty());
}

void TestTwStyle::geometry_sheet_keeps_no_colour()
{
    // The lambda limits the platform to one rendering: the sheet is returned before the scope
    // ends, and the second scope starts only after the first has withdrawn its constants.
    const QString linux_sheet = [] {
        const PlatformScope scope(u"Linux"_s);
        return tw_style::getStyleGeometry();
    }();
    const QString mac_sheet = [] {
        const PlatformScope scope(u"MacOS"_s);
        return tw_style::getStyleGeometry();
    }();
    // Equality is possible only because the font sizes are taken out too; the full sheets differ
    // in pt and px.
    QCOMPARE(mac_sheet, linux_sheet);
    const QString &sheet = linux_sheet;
    QVERIFY(!sheet.contains(u"{{"_s));
    // A property counts only if it starts the text or follows a blank, a semicolon or a brace, and
    // if a colon comes next. So "border-top:" is caught and "border-top-left-radius:" is not.
    QVERIFY(!sheet.contains(QRegularExpression(
        u"(^|[\\s;{])(color|background|background-color|border-color|selection-color|"
        "selection-background-color|alternate-background-color|border-top|border-left)\\s*:"_s,
        QRegularExpression::CaseInsensitiveOption)));
    // No theme colour is left anywhere.
    for (const auto &[role, colors] : tw_style::getThemeData())
        if (role != u"Name")
            for (const QString &color : colors)
                QVERIFY2(!sheet.contains(color % u";"_s) || color == u"#808080"_s,
                         qPrintable(QString(role % u" "_s % color)));

    const QList<Rule> rules = rules_of(sheet);
    QCOMPARE(rules.size(), 54);
    // These numbers count from 1, so 12 stands for rules.at(11). An emptied rule keeps its
    // selector and braces, which is why the count is still 54 and the positions match the full
    // sheet.
    const QList<int> emptied{12, 21, 22, 23, 24, 25, 26, 27, 33, 34, 38, 44, 45, 48};
    for (int n = 1; n <= 54; ++n)
        QVERIFY2(
            rules.at(n - 1).body.isEmpty() == emptied.contains(n),
            qPrintable(QString(u"rule "_s % QString::number(n) % u": "_s % rules.at(n - 1).body)));
    // Names that only begin like a colour property stay.
    QVERIFY(rules.at(29).body.contains(u"border-top-left-radius: 4px;"_s));
    QVERIFY(rules.at(30).body.contains(u"border-bottom-left-radius: 4px;"_s));
    // Borders keep width and style, lose the theme colour; fixed colours stay.
    QVERIFY(rules.at(6).body.contains(u"border: 1px solid ;"_s));
    // The size is cut out of the declaration but its name stays, leaving "font: ;" where the full
    // sheet has "font: 8pt;".
    QVERIFY(rules.at(6).body.startsWith(u"font: ;"_s));
    // This fixed border is why the colour search above lets #808080 pass: Exp and Dark use the
    // same grey for their group box.
    QVERIFY(rules.at(17).body.contains(u"border: 1px solid #808080;"_s));
    QVERIFY(rules.at(28).body.contains(u"border: 1px solid gray;"_s));
    // The line holding only blanks is where a declaration was removed; its indentation and line
    // break remain.
    QCOMPARE(rules.at(8).body, u"border: none;\n    \n    width: 8px;\n    margin: 0px;\n    "
                               "border: none;"_s);
}

// This form creates an application object, which primaryScreen() in sizes_on_macos() depends on.
QTEST_MAIN(TestTwStyle)
#include "test_tw_style.moc"
