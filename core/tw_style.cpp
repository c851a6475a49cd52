/*
 * Turns a theme name into colours and Qt style-sheet text. A few base colours per theme, written
 * out or worked out from a seed, are spread over named colour roles by one table. getStyle() adds
 * font sizes and fills the sheet's placeholders, getOneStyle() and getThemeData() hand out the
 * same colours singly or as a table, and getStyleGeometry() strips colour declarations from the
 * sheet. Themes are found by position, so getThemeNames() and the array of base colours must keep
 * the same order. Colours and sizes are computed anew on each call, as they depend on the
 * platform.
 */
#include "core/tw_style.h"

#include "core/Store.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"

#include <QColor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tw_style {

namespace {

// Cuts the fraction off and stops at 255: 230 * 0.98 = 225.4 gives 225, and 40 * 7 = 280 gives
// 255. There is no lower limit, so factors must not be negative.
int scaled_channel(double channel, double factor)
{
    return std::min(255, static_cast<int>(std::trunc(channel * factor)));
}

// Answers false while the Store has no constants, so colours and sizes can be asked for before
// they are registered.
bool on_macos()
{
    const Const *constants = Store().constants();
    return constants && constants->Platform == u"MacOS"_s;
}

// The twelve base colours of one theme; the colour roles take them.
struct BaseColors {
    QString B0; // window background
    QString B1; // tabs, line edits, text edits, combo boxes, table cells
    QString B2; // alternate table rows
    QString T;  // text
    QString Td; // disabled text
    QString Xg; // group-box border
    QString St; // selected tab, tool-tip border
    QString Sr; // selected row
    QString A;  // accent: push buttons, the title field
    QString Ad; // disabled push buttons
    QString Xs; // scroll-bar handle, slider fill, checked indicator
    QString Xt; // table and tree headers
};

// In theme-table order. Six themes derive some colours from one seed, and three of
// the seeds differ on macOS, whose dark backgrounds need more light; the arithmetic
// is done here rather than written out so that the two platforms stay in step.
std::array<BaseColors, 8> base_colors(bool macos)
{
    // Each block below fills the slot with the index its name has in getThemeNames(). A colour
    // left unset would be an empty string and leave its declarations without a value.
    std::array<BaseColors, 8> themes;

    { // Exp: a family of hues around one hue, in steps of value.
        const double hue = 260, step = 30, value = 32, value_step = 64, sat = 255;
        // fmod keeps the sign of its argument, so 360 is added first: a hue of 20 less a step of
        // 30 would be -10 and comes out as 350, inside the range QColor takes.
        const auto wrap = [](double h) { return std::fmod(h + 360, 360); };
        BaseColors &t = themes[0];
        t.B0 = color_text(Hsv{hue, sat, value});
        t.B1 = color_text(Hsv{hue, sat, value + value_step});
        t.B2 = color_text(Hsv{hue, sat, value + 2 * value_step});
        t.T = color_text(Hsv{hue, 0, 255});
        t.Td = color_text(Hsv{hue, 0, 127.5});
        t.Xg = u"#808080"_s;
        t.St = color_text(Hsv{wrap(hue + step), sat, value + 2 * value_step});
        t.Sr = u"#a00000"_s;
        t.A = color_text(Hsv{wrap(hue - step), sat, value});
        t.Ad = color_text(Hsv{wrap(hue - step), sat / 2, value});
        t.Xs = color_text(Hsv{wrap(hue + step / 2), sat / 2, 192});
        t.Xt = color_text(Hsv{wrap(hue - step / 2), sat / 2, 192});
    }
    { // Light
        const Rgb seed{250, 250, 250};
        BaseColors &t = themes[1];
        t.B0 = color_text(adjust(seed, 1));
        t.B1 = color_text(adjust(seed, 0.98));
        t.B2 = color_text(adjust(seed, 0.9));
        t.T = u"#000000"_s;
        t.Td = u"#a0a0a0"_s;
        t.Xg = u"#c0c0c0"_s;
        t.St = u"#ffa0a0"_s;
        t.Sr = u"#ffa0a0"_s;
        t.A = u"#a0ffa0"_s;
        t.Ad = u"#80c080"_s;
        t.Xs = color_text(Hsv{240, 128, 255});
        t.Xt = color_text(Hsv{240, 64, 255});
    }
    { // Dark
        // Saturation 0 leaves the value alone to set the grey: 32, 48 and 64 off macOS, 48, 72 and
        // 96 on it.
        const Hsv seed{0, 0, macos ? 48.0 : 32.0};
        BaseColors &t = themes[2];
        t.B0 = color_text(seed);
        t.B1 = color_text(adjustV(seed, 1.5));
        t.B2 = color_text(adjustV(seed, 2));
        t.T = u"#ffffff"_s;
        // Reads t.T, which must be set before it; half of #ffffff is #7f7f7f, as 127.5 is cut to
        // 127.
        t.Td = adjustHex(t.T, 0.5);
        t.Xg = u"#808080"_s;
        t.St = u"#800000"_s;
        t.Sr = u"#a00000"_s;
        t.A = u"#008000"_s;
        t.Ad = u"#408040"_s;
        t.Xs = color_text(Hsv{240, 128, 192});
        t.Xt = color_text(Hsv{240, 64, 128});
    }
    { // Dark-Blue: the seed itself is the window background, fraction and all.
        // The fraction matters to the derived values: off macOS 45.9 * 1.5 = 68.85 gives 68, where
        // a seed cut down to 45 would give 67. The background itself is cut only in color_text(),
        // to value 45 and saturation 132.
        const Hsv seed{210, 132.6, macos ? 38.25 : 45.9};
        BaseColors &t = themes[3];
        t.B0 = color_text(seed);
        t.B1 = color_text(adjustV(seed, 1.5));
        t.B2 = color_text(adjustV(seed, 2));
        t.T = u"#f0f0ff"_s;
        t.Td = adjustHex(t.T, 0.5);
        t.Xg = u"#8080c0"_s;
        t.St = u"#800000"_s;
        t.Sr = u"#a00000"_s;
        t.A = u"#008000"_s;
        t.Ad = u"#408040"_s;
        t.Xs = color_text(Hsv{240, 128, 192});
        t.Xt = color_text(adjustV(seed, 3));
    }
    { // Dark-Red
        // Scaling the three channels by one factor keeps their ratio and so the hue, until one
        // reaches 255. The largest factor here, 6, takes red to 240; 7 would stop it at 255 while
        // green and blue went on growing.
        const Rgb seed{40, 10, 5};
        BaseColors &t = themes[4];
        t.B0 = color_text(adjust(seed, 1));
        t.B1 = color_text(adjust(seed, 2));
        t.B2 = color_text(adjust(seed, 3));
        t.T = u"#f0f0ff"_s;
        t.Td = adjustHex(t.T, 0.5);
        t.Xg = u"#c08080"_s;
        t.St = u"#800000"_s;
        t.Sr = u"#0000a0"_s;
        t.A = u"#008000"_s;
        t.Ad = u"#408040"_s;
        t.Xs = color_text(adjust(seed, 6));
        t.Xt = color_text(adjust(seed, 4));
    }
    { // Dark-Amber: even the window background is an adjusted seed, so its value
      // is whole.
        const Hsv seed{20, 255, macos ? 47.94 : 23.97};
        // Off macOS the values are 23, 47, 95 and 239 for the factors 1, 2, 4 and 10. On macOS
        // they are 47, 95, 191 and 255, the last being 479.4 held at the limit.
        BaseColors &t = themes[5];
        t.B0 = color_text(adjustV(seed, 1));
        t.B1 = color_text(adjustV(seed, 2));
        t.B2 = color_text(adjustV(seed, 4));
        t.T = u"#ffc530"_s;
        t.Td = adjustHex(t.T, 0.5);
        t.Xg = u"#804000"_s;
        t.St = u"#804000"_s;
        t.Sr = u"#0000a0"_s;
        t.A = u"#008000"_s;
        t.Ad = u"#408040"_s;
        t.Xs = color_text(adjustV(seed, 10));
        t.Xt = color_text(adjustV(seed, 4));
    }
    { // Light-Blue
        const Rgb seed{230, 230, 255};
        BaseColors &t = themes[6];
        t.B0 = color_text(adjust(seed, 1));
        t.B1 = color_text(adjust(seed, 0.98));
        t.B2 = color_text(adjust(seed, 0.9));
        t.T = u"#000040"_s;
        t.Td = u"#a0a0ff"_s;
        t.Xg = u"#c0c0c0"_s;
        t.St = u"#ffa0a0"_s;
        t.Sr = u"#ffa0a0"_s;
        t.A = u"#a0ffa0"_s;
        t.Ad = u"#80c080"_s;
        t.Xs = color_text(Hsv{240, 128, 255});
        t.Xt = color_text(Hsv{240, 64, 255});
    }
    { // ROZ-Ozora: no seed, every colour chosen by hand.
        BaseColors &t = themes[7];
        t.B0 = color_text(Hsv{67.83, 67, 173});
        t.B1 = color_text(Hsv{67.83, 67, 200});
        t.B2 = color_text(Hsv{67.83, 67, 225});
        t.T = u"#000000"_s;
        t.Td = u"#408070"_s;
        t.Xg = u"#c0c0c0"_s;
        t.St = color_text(Hsv{157.65, 90, 144});
        t.Sr = u"#5d907d"_s;
        t.A = color_text(Hsv{157.65, 90, 158.4});
        t.Ad = u"#80c080"_s;
        t.Xs = color_text(Hsv{67.83, 90, 220});
        t.Xt = color_text(Hsv{67.83, 64, 250});
    }
    return themes;
}

// The colour roles in table order, each with the base colour it takes in every
// theme.
struct Role {
    const char16_t *name;
    // Points at a field, not at a colour, so one entry reads the same field from whichever theme
    // it is applied to.
    QString BaseColors::*base;
};
// To add a role, add a row and raise the array size; the look-ups and the theme table pick it up
// from here. Several roles may share a base colour: button_bg and lineedit_title_bg both take A,
// so changing A changes both.
constexpr std::array<Role, 25> roles{{
    {u"title_color", &BaseColors::T},
    {u"qwidget_text", &BaseColors::T},
    {u"qwidget_text_dis", &BaseColors::Td},
    {u"qwidget_bg", &BaseColors::B0},
    {u"button", &BaseColors::T},
    {u"button_bg", &BaseColors::A},
    {u"button_disabled", &BaseColors::T},
    {u"button_disabled_bg", &BaseColors::Ad},
    {u"tab_bg", &BaseColors::B1},
    {u"tab_bg_selected", &BaseColors::St},
    {u"lineedit", &BaseColors::T},
    {u"lineedit_bg", &BaseColors::B1},
    {u"lineedit_title", &BaseColors::T},
    {u"lineedit_title_bg", &BaseColors::A},
    {u"textedit", &BaseColors::T},
    {u"textedit_bg", &BaseColors::B1},
    {u"combo", &BaseColors::T},
    {u"combo_bg", &BaseColors::B1},
    {u"table", &BaseColors::T},
    {u"table_bg", &BaseColors::B1},
    {u"table_bg_alt", &BaseColors::B2},
    {u"table_bg_sel", &BaseColors::Sr},
    {u"table_bg_head", &BaseColors::Xt},
    {u"scroll_bar", &BaseColors::Xs},
    {u"group_box", &BaseColors::Xg},
}};

// The sizes of the size placeholders. Off macOS they are points; the subtitle is
// one point larger than its name says, a look kept from the first version. macOS
// draws points smaller, so there the sizes are pixels of the screen at hand.
QHash<QString, QString> font_sizes()
{
    const bool macos = on_macos();
    // The key keeps the nominal size and only the second argument counts off macOS, so
    // font_size_18 gives 19pt there. On macOS, at 110 dots per inch, 9 points become 13px.
    const auto size = [macos](int points, int points_off_macos) -> QString {
        return macos ? pt2px(points) : QString::number(points_off_macos) % u"pt"_s;
    };
    return {
        {u"font_size_8"_s, size(8, 8)},    {u"font_size_9"_s, size(9, 9)},
        {u"font_size_10"_s, size(10, 10)}, {u"font_size_16"_s, size(16, 16)},
        {u"font_size_18"_s, size(18, 19)}, {u"font_size_20"_s, size(20, 20)},
    };
}

// The name itself when it is a theme, otherwise "Dark". The first look-up of an
// unknown name warns, and no later one for that name: the audio player looks its
// colour up at every play and stop, and a box each time would bury the user. The
// set belongs to the process, like the warning it stands for.
QString theme_or_dark(const QString &name, const QString &where)
{
    // The comparison minds case, so "dark" is no theme: it warns and falls back to "Dark".
    if (getThemeNames().contains(name))
        return name;
    // Shared by both callers: a name reported through getStyle() is not reported again through
    // getOneStyle().
    static QSet<QString> warned;
    if (!warned.contains(name)) {
        warned.insert(name); // before the box: a look-up while it is open stays quiet
        store_hooks::msgWarn(u"ERROR-DEV: name '"_s % name.toHtmlEscaped() %
                             u"' not recognized at "_s % where % u"()"_s);
    }
    return u"Dark"_s;
}

// Builds the role-to-colour map of one theme. The name must be one from getThemeNames(), which
// both callers ensure through theme_or_dark(): otherwise indexOf() gives -1, which the cast makes
// a huge index, and at() throws.
QHash<QString, QString> theme_colors(const QString &theme)
{
    const qsizetype index = getThemeNames().indexOf(theme);
    // Copied, not referenced: the array is a temporary and is gone after this statement.
    const BaseColors base = base_colors(on_macos()).at(static_cast<size_t>(index));
    QHash<QString, QString> colors;
    for (const Role &role : roles)
        colors.insert(QString::fromUtf16(role.name), base.*role.base);
    return colors;
}

} // namespace

// Gives "#rrggbb". QColor treats a channel outside 0 to 255 as invalid, and the name of an invalid
// colour is "#000000".
QString color_text(const Rgb &color)
{
    return QColor(color.r, color.g, color.b).name();
}

// Cuts fractions rather than rounding, so a value of 45.9 is drawn as 45. Hue must lie in 0 to
// 359, saturation and value in 0 to 255; outside them QColor gives an invalid colour, which reads
// as black.
QString color_text(const Hsv &color)
{
    return QColor::fromHsv(static_cast<int>(color.h), static_cast<int>(color.s),
                           static_cast<int>(color.v))
        .name();
}

// Works channel by channel, so a factor that drives one channel to 255 shifts the hue; adjustV()
// avoids that by scaling the value alone.
Rgb adjust(const Rgb &color, double factor)
{
    return {scaled_channel(color.r, factor), scaled_channel(color.g, factor),
            scaled_channel(color.b, factor)};
}

// Expects "#rrggbb": the pairs are read at positions 1, 3 and 5, and one that is missing or no hex
// number counts as 0. Half of "#ffc530" is "#7f6218", from 255, 197 and 48 cut to 127, 98 and 24.
QString adjustHex(const QString &color, double factor)
{
    const auto channel = [&](int at) {
        const int value = color.mid(at, 2).toInt(nullptr, 16);
        return u"%1"_s.arg(scaled_channel(value, factor), 2, 16, QChar(u'0'));
    };
    return u"#"_s % channel(1) % channel(3) % channel(5);
}

// Hue and saturation pass through with their fractions; only the value becomes whole and is held
// at 255.
Hsv adjustV(const Hsv &color, double factor)
{
    return {color.h, color.s, static_cast<double>(scaled_channel(color.v, factor))};
}

// A point is 1/72 inch, so at 96 dots per inch 10 points are 13.33 pixels and give "13px"; the
// fraction is cut.
QString pt2px(double points)
{
    // Without a screen (no application object yet) a point counts as a pixel,
    // rather than failing on the way to a style sheet.
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    const double dpi = screen ? screen->physicalDotsPerInch() : 72.0;
    return QString::number(static_cast<int>(std::trunc(points * dpi / 72))) % u"px"_s;
}

// The order is part of the data: theme_colors() uses a name's position as the index into
// base_colors(), and getThemeData() puts both side by side. A new theme goes at the same position
// in both, and "Dark" must stay, being the fallback.
QStringList getThemeNames()
{
    return {u"Exp"_s,      u"Light"_s,      u"Dark"_s,       u"Dark-Blue"_s,
            u"Dark-Red"_s, u"Dark-Amber"_s, u"Light-Blue"_s, u"ROZ-Ozora"_s};
}

// One row for the names and one for each role, every row holding its entries in theme order. The
// row for "button_bg" thus has the Light theme's "#a0ffa0" as its second colour.
ThemeData getThemeData()
{
    const std::array<BaseColors, 8> themes = base_colors(on_macos());
    ThemeData data;
    data.emplace_back(u"Name"_s, getThemeNames());
    for (const Role &role : roles) {
        QStringList colors;
        for (const BaseColors &theme : themes)
            colors << theme.*role.base;
        data.emplace_back(QString::fromUtf16(role.name), colors);
    }
    return data;
}

// The # selectors name widgets by their Qt object name, so renaming an object loses its rules
// without an error. Each placeholder must be a role from the table or a key of font_sizes(). A
// repeated property counts with its last value, so #mainTitle uses Arial.
const QString &StyleSheet()
{
    static const QString sheet = uR"(QWidget {
    font-size: {{font_size_9}};
    color: {{qwidget_text}};
    background-color: {{qwidget_bg}};
}
#mainTitle {
    font-family: Helvetica;
    font-family: Arial;
    font-size: {{font_size_20}};
    font-weight: bold;
    color: {{title_color}};
}
#subTitle {
    font-family: Times;
    font-size: {{font_size_18}};
    color: {{title_color}};
    font-style: italic;
}
#subSubTitle {
    font-family: Helvetica;
    font-size: {{font_size_10}};
    color: {{title_color}};
    font-style: italic;
}
#resultsText {
    font-size: {{font_size_9}};
    font-family: 'Noto Sans Mono', 'Courier New', monospace;
}
#engraveMenu {
    font-size: {{font_size_9}};
}
QGroupBox {
    font: {{font_size_8}};
    border-radius: 0px;
    margin-top: 8px;
    padding-top: 3px;
    border: 1px solid {{group_box}};
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 6px;
    padding: 0px 5px;
    border-radius: 0px;
}
QScrollBar:vertical {
    border: none;
    background: transparent;
    width: 8px;
    margin: 0px;
    border: none;
}
QScrollBar::handle:vertical {
    background: {{scroll_bar}};
    min-height: 20px;
    border-radius: 4px;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    height: 0px;
    background: none;
    border: none;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    background: none;
}
QTableView::verticalHeader {
    width: 0px;
}
#search-panel QPushButton {
    height: 10px;
    font-size: {{font_size_9}};
    padding: 8px 20px;
    background-color: {{button_bg}};
    color: {{button}};
}
#setlist-tab QPushButton, #canon2file-tab QPushButton {
    height: 10px;
    font-size: {{font_size_9}};
    padding: 8px 20px;
    background-color: {{button_bg}};
    color: {{button}};
}
#setlist-tab QPushButton:disabled {
    height: 10px;
    font-size: {{font_size_9}};
    padding: 8px 20px;
    background-color: {{button_disabled_bg}};
    color: {{button_disabled}};
}
#pdfViewerControls QPushButton {
    min-height: 15px;
    max-height: 15px;
    max-width: 15px;
    min-width: 15px;
    font-size: {{font_size_8}};
    padding: 3px 4px;
    border-radius: 4px;
}
QComboBox {
    border: 1px solid #808080;
    border-radius: 4px;
    padding: 0px 4px 0px 4px;
    color: {{combo}};
    background-color: {{combo_bg}};
}
QTableView {
    font-size: {{font_size_8}};
    padding: 0px 0px;
    color: {{table}};
}
QHeaderView::section {
    font-weight: bold;
    font-size: {{font_size_9}};
    height: 20px;
    color: {{table}};
    background: {{table_bg_head}};
    border-radius: 6px;
    margin-right: 2px;
    margin-left: 0px;
}
QHeaderView::section:focus, QHeaderView::section:pressed, QHeaderView::section:checked, QHeaderView::section:active {
    background: {{table_bg_head}};
}
QTreeView::header QHeaderView::section {
    background: {{table_bg_head}};
}
QTreeView::item:selected {
    background-color: {{table_bg_sel}};
}
QTreeView::header QHeaderView::section:focus, QTreeView::header QHeaderView::section:pressed, QTreeView::header QHeaderView::section:checked, QTreeView::header QHeaderView::section:active {
    background: {{table_bg_head}};
}
QTableView::item {
    background-color: {{table_bg}};
    color: {{table}};
}
QTableView::item:alternate {
    background-color: {{table_bg_alt}};
    color: {{table}};
}
QTableView::item:selected {
    background-color: {{table_bg_sel}};
}
QTabBar {
    alignment: left;
}
QTabBar::tab {
    font-size: {{font_size_9}};
    border: 1px solid gray;
    background-color: {{tab_bg}};
}
QTabBar::tab:top {
    padding: 3px 10px;
    margin-left: 0px;
    margin-right: 4px;
    border-bottom: none;
    border-top-left-radius: 4px;
    border-top-right-radius: 4px;
}
QTabBar::tab:left {
    padding: 10px 3px;
    margin-top: 0px;
    margin-bottom: 4px;
    margin-left: 5px;
    border-right: none;
    border-top-left-radius: 4px;
    border-bottom-left-radius: 4px;
}
QTabBar::tab::selected {
    font-weight: bold;
    background-color: {{tab_bg_selected}};
}
QTabBar::tab::selected:top {
    border-top: 3px solid #8080ff;
}
QTabBar::tab::selected:left {
    border-left: 3px solid #8080ff;
}
#leftTabBar::pane, #rightTabBar::pane {
    border: none;
}
QToolTip {
    padding: 0px 5px 0px 5px;
    border: 2px solid {{tab_bg_selected}};
    color: {{qwidget_text}};
    background-color: {{qwidget_bg}};
    border-radius: 6px;
}
QLineEdit {
    height: 12px;
    max-width: 100px;
    border-radius: 0px;
    font-size: {{font_size_9}};
    padding: 2px 5px;
    color: {{lineedit}};
    background-color: {{lineedit_bg}};
    border: 1px solid gray;
    border-style: inset;
}
QLineEdit#titleLineEdit {
    color: {{lineedit_title}};
    background-color: {{lineedit_title_bg}};
}
#configureDialog QLineEdit {
    height: 12px;
    max-width: 1000px;
    border-radius: 0px;
    font-size: {{font_size_9}};
    padding: 2px 5px;
    color: {{lineedit}};
    background-color: {{lineedit_bg}};
    border: 1px solid gray;
    border-style: inset;
}
QTextEdit {
    padding: 0px;
    margin: 0px;
    color: {{textedit}};
    background-color: {{textedit_bg}};
}
#configureDialog QTextEdit {
    color: {{textedit}};
    background-color: {{textedit_bg}};
    padding: 2px 5px;
}
#metadataPanel QTextEdit {
    border: none;
}
QLabel#configureLabel {
    font-size: {{font_size_10}};
    font-weight: bold;
    font-style: italic;
}
QSlider::sub-page:horizontal {
    background-color: {{scroll_bar}};
}
QCheckBox, QRadioButton {
    color: {{qwidget_text}};
}
QCheckBox::indicator, QRadioButton::indicator {
    background-color: {{qwidget_bg}};
    border: 1px solid {{qwidget_text}};
}
QCheckBox::indicator:checked, QRadioButton::indicator:checked {
    background-color: {{scroll_bar}};
    border: 1px solid {{qwidget_text}};
}
QCheckBox::indicator:unchecked:hover, QRadioButton::indicator:unchecked:hover {
    background-color: {{qwidget_text_dis}};
}
#canon2file-title {
    font-size: {{font_size_10}};
    font-weight: bold;
}
#aboutVersion {
    font-family: Helvetica;
    font-family: Arial;
    font-size: {{font_size_16}};
    color: {{title_color}};
}
#aboutCopyright {
    font-family: Helvetica;
    font-family: Arial;
    font-size: {{font_size_10}};
    color: {{title_color}};
}
#aboutLicense {
    font-family: Helvetica;
    font-family: Arial;
    font-size: {{font_size_10}};
    color: {{title_color}};
}
#aboutTitle {
    font-family: Helvetica;
    font-family: Arial;
    font-size: {{font_size_20}};
    font-weight: bold;
    color: {{title_color}};
}
#aboutText {
    font-family: Helvetica;
    font-family: Arial;
    font-size: {{font_size_10}};
    color: {{qwidget_text}};
}
)"_s;
    return sheet;
}

// Copies the sheet in one pass, putting values in place of {{name}}; spaces inside the braces are
// allowed. Inserted values are not searched again, so one that held braces would stay as written.
// A name without a value leaves empty text.
QString render(const QString &sheet, const QHash<QString, QString> &values)
{
    static const QRegularExpression placeholder(u"\\{\\{\\s*([A-Za-z0-9_]+)\\s*\\}\\}"_s);
    QString out;
    out.reserve(sheet.size());
    qsizetype at = 0;
    for (const QRegularExpressionMatch &m : placeholder.globalMatch(sheet)) {
        // The text between the last placeholder and this one. In "a {{x}} b" it takes 2
        // characters, then the position moves to 7, from where the tail is added after the loop.
        out += QStringView(sheet).mid(at, m.capturedStart() - at);
        out += values.value(m.captured(1));
        at = m.capturedEnd();
    }
    out += QStringView(sheet).mid(at);
    return out;
}

QString getStyle(const QString &name)
{
    QHash<QString, QString> values = theme_colors(theme_or_dark(name, u"getStyle"_s));
    values.insert(font_sizes());
    return render(StyleSheet(), values);
}

// Reads one colour without rendering a sheet: "Light" with "button_bg" gives "#a0ffa0". An unknown
// theme only warns and reads from Dark, but an unknown role throws, font-size names included, as
// they are no roles.
QString getOneStyle(const QString &name, const QString &role)
{
    const QHash<QString, QString> colors = theme_colors(theme_or_dark(name, u"getOneStyle"_s));
    const auto it = colors.constFind(role);
    if (it == colors.constEnd())
        throw TracedError(u"ERROR-DEV: role '"_s % role %
                          u"' not in the theme table at "
                          "getOneStyle()"_s);
    return *it;
}

// The removal takes a value up to its next semicolon, so every colour declaration in StyleSheet()
// must end in one; the last of a block without it would take the closing brace and part of the
// next rule along.
QString getStyleGeometry()
{
    // Only whole declarations of the colour properties go: a property that merely
    // begins like one (border-top-left-radius) has no colon after the listed part,
    // and the look-behind keeps "color" inside "background-color" from matching
    // on its own.
    static const QRegularExpression colour_declaration(
        u"(?<![A-Za-z0-9_-])(color|background|background-color|border-color|selection-color|"
        "selection-background-color|alternate-background-color|border-top|border-left)"
        "\\s*:\\s*[^;]*;"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString sheet = StyleSheet();
    sheet.remove(colour_declaration);
    return render(sheet, {});
}

} // namespace tw_style
