#include "core/tw_text.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace tw_text {

namespace {

// One splitter for characters and for bytes, so that both read line ends alike.
template <typename View, typename Char> QList<View> split(View text, Char cr, Char lf)
{
    QList<View> lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != cr && text[i] != lf)
            continue;
        lines.append(text.sliced(start, i - start));
        if (text[i] == cr && i + 1 < n && text[i + 1] == lf)
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.sliced(start));
    return lines;
}

} // namespace

bool ends_with_line_end(QStringView text)
{
    return text.endsWith(u'\n') || text.endsWith(u'\r');
}

qsizetype final_line_end(QStringView text)
{
    if (text.endsWith(u"\r\n"))
        return 2;
    return ends_with_line_end(text) ? 1 : 0;
}

QStringList split_lines(QStringView text)
{
    QStringList out;
    const QList<QStringView> views = split<QStringView>(text, QChar(u'\r'), QChar(u'\n'));
    out.reserve(views.size());
    for (const QStringView view : views)
        out.append(view.toString());
    return out;
}

QList<QByteArrayView> split_lines(QByteArrayView bytes)
{
    return split<QByteArrayView>(bytes, '\r', '\n');
}

LineReader::LineReader(Source source, qsizetype chunk_size)
    : m_source(std::move(source)), m_chunk_size(chunk_size)
{}

bool LineReader::fill()
{
    if (m_at_end)
        return false;
    // What was handed out already goes, so the buffer holds one chunk and the
    // unfinished line before it.
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    const qsizetype kept = m_buffer.size();
    m_buffer.resize(kept + m_chunk_size);
    const qsizetype got = m_source(m_buffer.data() + kept, m_chunk_size);
    m_buffer.resize(kept + (got > 0 ? got : 0));
    if (got <= 0)
        m_at_end = true;
    return got > 0;
}

bool LineReader::next(QByteArray &line)
{
    // Where the search for the line end goes on, counted from the line's start so
    // that it survives the buffer being compacted.
    qsizetype searched = 0;
    for (;;) {
        const char *data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        qsizetype i = m_pos + searched;
        while (i < size && data[i] != '\n' && data[i] != '\r')
            ++i;
        if (i < size) {
            qsizetype end = i + 1;
            if (data[i] == '\r') {
                // Whether an LF follows is known only once the next byte is there.
                if (end == size && !m_at_end) {
                    searched = i - m_pos;
                    fill();
                    continue;
                }
                if (end < size && data[end] == '\n')
                    ++end;
            }
            line = m_buffer.mid(m_pos, end - m_pos);
            m_pos = end;
            ++m_line_number;
            return true;
        }
        if (m_at_end) {
            if (m_pos >= size)
                return false;
            line = m_buffer.mid(m_pos);
            m_pos = size;
            ++m_line_number;
            return true;
        }
        searched = size - m_pos;
        fill();
    }
}

QString decode_line(QByteArrayView bytes, bool *latin1)
{
    *latin1 = !bytes.isValidUtf8();
    return *latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

// ---- Order, width and figures ----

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

QStringList sorted_by_code_point(QStringList texts)
{
    std::stable_sort(texts.begin(), texts.end(), CodePointLess{});
    return texts;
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
