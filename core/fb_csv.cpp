#include "core/fb_csv.h"

#include "core/tw_text.h"

#include <utility>

using namespace Qt::StringLiterals;

FbCsv::FbCsv(QString text, QChar delimiter) : m_text(std::move(text)), m_delimiter(delimiter) {}

FbCsv::FbCsv(std::function<bool(QString &line)> next_line, QChar delimiter)
    : m_next_line(std::move(next_line)), m_delimiter(delimiter)
{}

bool FbCsv::take_line()
{
    while (m_next_line) {
        if (!m_next_line(m_text)) {
            m_next_line = nullptr;
            m_text.clear();
            m_pos = 0;
            return false;
        }
        m_pos = 0;
        if (!m_text.isEmpty())
            return true;
    }
    return false;
}

bool FbCsv::next_row(QStringList &fields)
{
    fields.clear();
    if (!available())
        return false;
    m_row_line = m_line;

    // A line end is looked at only within the current line: the line source gives
    // a line with its whole line end, so a CR LF never spans two of them, and no
    // line that is not needed yet is taken.
    QString field;
    bool in_quotes = false;
    bool row_has_field = false;
    bool at_field_start = true;
    while (available()) {
        const QChar c = m_text[m_pos];
        const qsizetype line_end = tw_text::line_end_at(m_text, m_pos);
        if (in_quotes) {
            if (line_end > 0) {
                field += QStringView(m_text).sliced(m_pos, line_end);
                m_pos += line_end;
                ++m_line;
                continue;
            }
            ++m_pos;
            if (c == u'"') {
                if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                    field += u'"';
                    ++m_pos;
                } else {
                    in_quotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (line_end > 0) {
            m_pos += line_end;
            ++m_line;
            if (row_has_field || !at_field_start || !field.isEmpty())
                fields << field;
            return true;
        }
        ++m_pos;
        if (c == m_delimiter) {
            fields << field;
            field.clear();
            row_has_field = true;
            at_field_start = true;
            continue;
        }
        if (c == u'"' && at_field_start) {
            // A quote opens a quoted field only at the field's start; anywhere else
            // it is an ordinary character.
            in_quotes = true;
            at_field_start = false;
            continue;
        }
        at_field_start = false;
        field += c;
    }
    // The text ended without a final line end.
    if (in_quotes)
        m_unterminated = true;
    if (row_has_field || !at_field_start || !field.isEmpty())
        fields << field;
    return true;
}

QList<QStringList> FbCsv::rows(const QString &text, QChar delimiter)
{
    QList<QStringList> out;
    FbCsv reader(text, delimiter);
    QStringList row;
    while (reader.next_row(row))
        out << row;
    return out;
}
