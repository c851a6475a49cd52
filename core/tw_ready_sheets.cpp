/*
 * Builds two complete Qt style sheets by filling one shared template with a dark or a light
 * palette. The template holds placeholders in double braces instead of palette colours; each
 * public function passes it with its own name-to-colour table to tw_style::render(), which returns
 * the finished text. The two tables hold the same eighteen names, and these are exactly the names
 * the template uses. Only the template is kept between calls, so each call renders a new string
 * and neither function depends on the other.
 */
#include "core/tw_ready_sheets.h"

#include "core/tw_style.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tw_ready_sheets {

namespace {

// One sheet for both looks; the palette names say what a colour is for, not how
// it looks. Sizes stay few and small: the geometry sheet laid over this one gives
// the program's own heights, paddings and fonts. Check marks and arrows are drawn
// by the widget style, so the sheet needs no images.
const QString &sheet_template()
{
    // Rules of equal weight are settled by order, the later one winning, so the state rules stand
    // in a chosen order: a pressed button is also hovered, and :pressed must follow :hover to
    // show; :disabled comes last so that a checked but disabled button turns to the panel colour.
    // Labels, check boxes and radio buttons are transparent because the QWidget rule would
    // otherwise paint the window colour behind them on a status bar. Some sizes depend on each
    // other: the radio indicator is 12px plus two 1px borders, 14px across, so its 7px radius
    // makes a circle.
    static const QString sheet = uR"(QWidget {
    color: {{text}};
    background-color: {{window}};
    selection-color: {{highlight_text}};
    selection-background-color: {{highlight}};
}
QWidget:disabled {
    color: {{text_disabled}};
}
QMainWindow::separator, QSplitter::handle {
    background-color: {{border}};
}
QToolTip {
    color: {{tooltip_text}};
    background-color: {{tooltip_bg}};
    border: 1px solid {{border_focus}};
    padding: 2px;
}
QLabel, QCheckBox, QRadioButton {
    background-color: transparent;
}
QStatusBar {
    background-color: {{panel}};
    color: {{text}};
}
QMenuBar {
    background-color: {{panel}};
    color: {{text}};
}
QMenuBar::item {
    background-color: transparent;
    padding: 3px 8px;
}
QMenuBar::item:selected, QMenuBar::item:pressed {
    background-color: {{highlight}};
    color: {{highlight_text}};
}
QMenu {
    background-color: {{base}};
    color: {{text}};
    border: 1px solid {{border}};
}
QMenu::item {
    padding: 4px 24px 4px 20px;
}
QMenu::item:selected {
    background-color: {{highlight}};
    color: {{highlight_text}};
}
QMenu::item:disabled {
    color: {{text_disabled}};
}
QMenu::separator {
    height: 1px;
    margin: 3px 6px;
    background-color: {{border}};
}
QPushButton, QToolButton {
    color: {{text}};
    background-color: {{button}};
    border: 1px solid {{border}};
    border-radius: 3px;
    padding: 3px 10px;
}
QPushButton:hover, QToolButton:hover {
    background-color: {{button_hover}};
}
QPushButton:pressed, QToolButton:pressed, QPushButton:checked, QToolButton:checked {
    background-color: {{button_pressed}};
}
QPushButton:focus {
    border: 1px solid {{border_focus}};
}
QPushButton:disabled, QToolButton:disabled {
    color: {{text_disabled}};
    background-color: {{panel}};
}
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
    color: {{text}};
    background-color: {{base}};
    border: 1px solid {{border}};
    border-radius: 2px;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus {
    border: 1px solid {{border_focus}};
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled {
    color: {{text_disabled}};
    background-color: {{panel}};
}
QComboBox QAbstractItemView {
    color: {{text}};
    background-color: {{base}};
    border: 1px solid {{border}};
    selection-color: {{highlight_text}};
    selection-background-color: {{highlight}};
}
QAbstractItemView {
    color: {{text}};
    background-color: {{base}};
    alternate-background-color: {{alt_base}};
    border: 1px solid {{border}};
    gridline-color: {{border}};
}
QAbstractItemView::item:selected {
    color: {{highlight_text}};
    background-color: {{highlight}};
}
QAbstractItemView::item:hover {
    background-color: {{button_hover}};
}
QHeaderView {
    background-color: {{panel}};
}
QHeaderView::section {
    color: {{text}};
    background-color: {{header}};
    border: none;
    border-right: 1px solid {{border}};
    border-bottom: 1px solid {{border}};
    padding: 2px 4px;
}
QTableCornerButton::section {
    background-color: {{header}};
    border: none;
}
QTabWidget::pane {
    border: 1px solid {{border}};
    background-color: {{window}};
}
QTabBar::tab {
    color: {{text}};
    background-color: {{panel}};
    border: 1px solid {{border}};
    padding: 3px 10px;
}
QTabBar::tab:hover {
    background-color: {{button_hover}};
}
QTabBar::tab:selected {
    color: {{text}};
    background-color: {{window}};
    border-color: {{border_focus}};
}
QTabBar::tab:disabled {
    color: {{text_disabled}};
}
QGroupBox {
    border: 1px solid {{border}};
    border-radius: 3px;
    margin-top: 8px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 6px;
    padding: 0px 4px;
    color: {{text}};
}
QCheckBox::indicator, QRadioButton::indicator {
    width: 12px;
    height: 12px;
    background-color: {{base}};
    border: 1px solid {{border}};
}
QRadioButton::indicator {
    border-radius: 7px;
}
QCheckBox::indicator:hover, QRadioButton::indicator:hover {
    border: 1px solid {{border_focus}};
}
QCheckBox::indicator:checked, QRadioButton::indicator:checked {
    background-color: {{highlight}};
    border: 1px solid {{border_focus}};
}
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {
    background-color: {{panel}};
}
QScrollBar:vertical {
    background-color: {{panel}};
    width: 10px;
    margin: 0px;
    border: none;
}
QScrollBar:horizontal {
    background-color: {{panel}};
    height: 10px;
    margin: 0px;
    border: none;
}
QScrollBar::handle:vertical {
    background-color: {{handle}};
    min-height: 20px;
    border-radius: 4px;
    margin: 1px;
}
QScrollBar::handle:horizontal {
    background-color: {{handle}};
    min-width: 20px;
    border-radius: 4px;
    margin: 1px;
}
QScrollBar::handle:hover {
    background-color: {{handle_hover}};
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
    border: none;
    background: none;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}
QSlider::groove:horizontal {
    height: 4px;
    background-color: {{panel}};
    border: 1px solid {{border}};
    border-radius: 2px;
}
QSlider::sub-page:horizontal {
    background-color: {{highlight}};
    border-radius: 2px;
}
QSlider::handle:horizontal {
    width: 12px;
    margin: -5px 0px;
    background-color: {{button}};
    border: 1px solid {{border_focus}};
    border-radius: 6px;
}
QProgressBar {
    color: {{text}};
    background-color: {{base}};
    border: 1px solid {{border}};
    border-radius: 2px;
    text-align: center;
}
QProgressBar::chunk {
    background-color: {{highlight}};
}
QDialog, QMessageBox {
    background-color: {{window}};
}
)"_s;
    // render() reads this text and writes its result to a string of its own, so the one template
    // serves both looks unchanged. Text inside the literal reaches Qt as it stands: a C++ comment
    // there would become part of the sheet.
    return sheet;
}

} // namespace

// Fills the template with the dark palette, so that "color: {{text}};" becomes "color: #dcdde1;".
// A placeholder whose name is missing from the table is replaced by empty text without an error,
// and a table entry the template does not use is ignored. A new placeholder therefore needs an
// entry here and in light_sheet(), or one of the looks loses that colour silently.
QString dark_sheet()
{
    // The surfaces get lighter step by step from base through alt_base, window, panel and button
    // to button_hover, so input fields are darkest and a hovered button stands out. button_pressed
    // also marks checked buttons, and border_focus also outlines tool tips, the selected tab,
    // checked indicators and the slider handle, so a change to either shows in more places than
    // its name suggests.
    return tw_style::render(sheet_template(), {
                                                  {u"window"_s, u"#2b2d31"_s},
                                                  {u"panel"_s, u"#33363b"_s},
                                                  {u"base"_s, u"#1e1f22"_s},
                                                  {u"alt_base"_s, u"#26282c"_s},
                                                  {u"text"_s, u"#dcdde1"_s},
                                                  {u"text_disabled"_s, u"#6c6f75"_s},
                                                  {u"button"_s, u"#3a3d43"_s},
                                                  {u"button_hover"_s, u"#464a51"_s},
                                                  {u"button_pressed"_s, u"#2a5d8f"_s},
                                                  {u"border"_s, u"#4a4d53"_s},
                                                  {u"border_focus"_s, u"#3d8fd1"_s},
                                                  {u"highlight"_s, u"#2f6fad"_s},
                                                  {u"highlight_text"_s, u"#ffffff"_s},
                                                  {u"header"_s, u"#383b41"_s},
                                                  {u"tooltip_bg"_s, u"#1e1f22"_s},
                                                  {u"tooltip_text"_s, u"#dcdde1"_s},
                                                  {u"handle"_s, u"#5a5e66"_s},
                                                  {u"handle_hover"_s, u"#70757e"_s},
                                              });
}

// Runs the same template with the light palette: "color: {{text}};" becomes "color: #1d1e21;"
// here. Keys are written without braces and must match the template's spelling, case included.
// They may hold only letters, digits and underscores, since render() recognises no other
// placeholder and would leave the braces in the sheet.
QString light_sheet()
{
    // The order of the dark palette is turned round: base is pure white, and the surfaces get
    // darker through alt_base, window, panel and button to button_hover, with button_pressed
    // darker still. The scroll-bar handle darkens under the pointer, from #b5b8be to #9a9ea5,
    // where the dark look lightens it. render() puts the values in unchecked, so a mistyped colour
    // is only met when Qt reads the sheet.
    return tw_style::render(sheet_template(), {
                                                  {u"window"_s, u"#f2f2f4"_s},
                                                  {u"panel"_s, u"#e6e7ea"_s},
                                                  {u"base"_s, u"#ffffff"_s},
                                                  {u"alt_base"_s, u"#f5f6f8"_s},
                                                  {u"text"_s, u"#1d1e21"_s},
                                                  {u"text_disabled"_s, u"#9a9ca1"_s},
                                                  {u"button"_s, u"#e3e4e8"_s},
                                                  {u"button_hover"_s, u"#d6d8dd"_s},
                                                  {u"button_pressed"_s, u"#c3c6cc"_s},
                                                  {u"border"_s, u"#b8bbc1"_s},
                                                  {u"border_focus"_s, u"#2f7fd0"_s},
                                                  {u"highlight"_s, u"#3a84d6"_s},
                                                  {u"highlight_text"_s, u"#ffffff"_s},
                                                  {u"header"_s, u"#dcdee2"_s},
                                                  {u"tooltip_bg"_s, u"#fffff0"_s},
                                                  {u"tooltip_text"_s, u"#1d1e21"_s},
                                                  {u"handle"_s, u"#b5b8be"_s},
                                                  {u"handle_hover"_s, u"#9a9ea5"_s},
                                              });
}

} // namespace tw_ready_sheets
