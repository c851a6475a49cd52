#pragma once

#include <QString>
#include <QStringView>

// Text as the reports count and order it: by code points, as SQLite orders its
// titles (UTF-8 bytes) and as the builder numbers them, where QString compares and
// counts UTF-16 units (a character above U+FFFF is two units, which sort below
// U+E000..U+FFFF); and figures written as C's printf writes them.
namespace tw_text {

// Whether a comes before b in code-point order.
bool code_point_less(QStringView a, QStringView b);

struct CodePointLess {
    bool operator()(QStringView a, QStringView b) const { return code_point_less(a, b); }
};

// The number of characters (code points) of the text; a lone surrogate counts as one.
qsizetype code_point_count(QStringView text);

// The text after (right) or before (left) as many blanks as bring it to `width`
// characters; a longer text is left as it is.
QString right_justified(const QString &text, qsizetype width);
QString left_justified(const QString &text, qsizetype width);

// A figure with a fixed number of decimals, as printf's "%.Nf" gives it: an exact
// tie rounds to the even digit (0.125 gives "0.12"; Qt's own formatting gives
// "0.13"), and the decimal point is always "." whatever the locale.
QString fixed_decimals(double value, int decimals);

} // namespace tw_text
