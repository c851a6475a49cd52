#pragma once

// The look of the application: one style sheet written as a template, the table of
// the eight own themes whose colours fill it, and the renderings the rest of the
// program asks for (a theme's whole sheet, one colour of a theme, and the sheet's
// geometry without colours for the ready-made appearances).
//
// Every colour handed out is "#" and six lower-case hexadecimal digits, as
// QColor::name writes it. The table is built afresh at every call from the platform
// that Const names at that moment, so a change of platform (in tests) is seen.

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tw_style {

// A colour as red, green and blue, each 0-255.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb &) const = default;
};

// A colour as hue (degrees), saturation and value. Components may hold fractions:
// the theme table writes some so, and they are cut to whole numbers only when the
// colour is made.
struct Hsv {
    double h = 0;
    double s = 0;
    double v = 0;
    bool operator==(const Hsv &) const = default;
};

// The colour texts of the two triple forms. Fractions are truncated on the way to
// QColor, which takes whole numbers (132.6 becomes 132).
QString color_text(const Rgb &color);
QString color_text(const Hsv &color);

// The colour arithmetic the derived theme colours are made with: each product is
// truncated toward zero and held at 255.
Rgb adjust(const Rgb &color, double factor);
QString adjustHex(const QString &color, double factor);
// Scales the value only; hue and saturation pass unchanged, fractions and all.
Hsv adjustV(const Hsv &color, double factor);

// A size in points as whole pixels of the primary screen, "13px".
QString pt2px(double points);

// The program's own theme names in the order of the theme table. Needs nothing of
// the constants, so the constants can call it while they are being made.
QStringList getThemeNames();

// The theme table: first "Name" with the eight theme names, then each of the 25
// colour roles with its eight colour texts, the n-th for the n-th theme.
using ThemeData = std::vector<std::pair<QString, QStringList>>;
ThemeData getThemeData();

// The style-sheet template: placeholders are role or size names in double braces.
const QString &StyleSheet();

// Puts each value in the place of its "{{name}}"; a placeholder without a value
// becomes empty text. Values go in unchanged, without escaping.
QString render(const QString &sheet, const QHash<QString, QString> &values);

// The rendered sheet of a theme. An unknown name warns once per process for that
// name (msgWarn) and renders Dark.
QString getStyle(const QString &name);
// One role's colour in a theme; an unknown name as for getStyle. A role the table
// lacks is a programming error and throws TracedError.
QString getOneStyle(const QString &name, const QString &role);
// The template without its colour declarations, with every placeholder left empty:
// the same for every theme and platform.
QString getStyleGeometry();

} // namespace tw_style
