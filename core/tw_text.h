#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Text helpers of the whole program.
//
// Text files as every reader of the program splits them: a line ends at LF, at
// CR LF or at a lone CR (old Mac text), so that a file keeps its lines whichever
// system wrote it.
namespace tw_text {

// The length of the line end that starts at pos: 2 for CR LF, 1 for LF or a lone
// CR, 0 where no line end starts (or pos is at the end).
inline qsizetype line_end_at(QStringView text, qsizetype pos)
{
    if (pos >= text.size())
        return 0;
    if (text[pos] == u'\n')
        return 1;
    if (text[pos] != u'\r')
        return 0;
    return pos + 1 < text.size() && text[pos + 1] == u'\n' ? 2 : 1;
}

// True when the text ends with a line end (of any of the three kinds).
bool ends_with_line_end(QStringView text);
// The length of the line end at the end of the text: 2 for CR LF, 1 for LF or CR,
// 0 for none.
qsizetype final_line_end(QStringView text);

// The lines of a text without their line ends. A final line end closes the last
// line; it does not open an empty one.
QStringList split_lines(QStringView text);
QList<QByteArrayView> split_lines(QByteArrayView bytes);

// The physical lines of a byte stream, read piece by piece, so that a large file
// never has to sit in memory whole. Each line keeps its line end, exactly as
// written (a quoted CSV field that spans lines keeps them), and CR LF is never
// split between two lines.
class LineReader {
public:
    // Fills the buffer with up to size bytes and returns how many it gave; 0 at
    // the end of the stream. A source that fails throws.
    using Source = std::function<qsizetype(char *buffer, qsizetype size)>;
    explicit LineReader(Source source, qsizetype chunk_size = 1 << 20);

    // The next line with its line end; false when the stream has ended.
    bool next(QByteArray &line);
    // The number of the line last returned, from 1.
    qsizetype line_number() const { return m_line_number; }

private:
    bool fill();

    Source m_source;
    qsizetype m_chunk_size;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_at_end = false;
    qsizetype m_line_number = 0;
};

// A line as UTF-8 if it is valid UTF-8, else as Latin-1 (every byte one
// character), with *latin1 telling which.
QString decode_line(QByteArrayView bytes, bool *latin1);

// Text as the reports count and order it: by code points, as SQLite orders its
// titles (UTF-8 bytes) and as the builder numbers them, where QString compares and
// counts UTF-16 units (a character above U+FFFF is two units, which sort below
// U+E000..U+FFFF); and figures written as C's printf writes them.

// Whether a comes before b in code-point order.
bool code_point_less(QStringView a, QStringView b);

struct CodePointLess {
    bool operator()(QStringView a, QStringView b) const { return code_point_less(a, b); }
};

// The texts in code-point order; equal texts keep their order.
QStringList sorted_by_code_point(QStringList texts);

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
