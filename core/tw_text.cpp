#include "core/tw_text.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tw_text {

namespace {

// Moves the surrogates (U+D800..U+DFFF) above U+E000..U+FFFF, keeping the order
// within each range: UTF-16 units so shifted compare as the code points they
// encode, without decoding the pairs.
char16_t in_code_point_order(char16_t unit)
{
    if (unit < 0xD800)
        return unit;
    return unit < 0xE000 ? char16_t(unit + 0x2000) : char16_t(unit - 0x800);
}

} // namespace

bool code_point_less(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return in_code_point_order(x) < in_code_point_order(y);
    }
    return a.size() < b.size();
}

qsizetype code_point_count(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return count;
}

QString right_justified(const QString &text, qsizetype width)
{
    const qsizetype blanks = width - code_point_count(text);
    if (blanks <= 0)
        return text;
    return QString(blanks, u' ') % text;
}

QString left_justified(const QString &text, qsizetype width)
{
    const qsizetype blanks = width - code_point_count(text);
    if (blanks <= 0)
        return text;
    return text % QString(blanks, u' ');
}

QString fixed_decimals(double value, int decimals)
{
    // std::to_chars writes as printf does in the C locale, whatever the process's
    // locale (which QCoreApplication sets from the environment). The largest double
    // has 309 digits before the point.
    std::vector<char> buffer(size_t(320 + std::max(decimals, 0)));
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, std::max(decimals, 0));
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace tw_text
