#include "core/fb_csv.h"

#include <utility>

using namespace Qt::StringLiterals;

FbCsv::FbCsv(QString text, QChar delimiter) : m_text(std::move(text)), m_delimiter(delimiter) {}

bool FbCsv::next_row(QStringList &fields)
{
    fields.clear();
    const qsizetype n = m_text.size();
    if (m_pos >= n)
        return false;
    m_row_line = m_line;

    QString field;
    bool in_quotes = false;
    bool row_has_field = false;
    bool at_field_start = true;
    while (m_pos < n) {
        const QChar c = m_text[m_pos];
        if (in_quotes) {
            ++m_pos;
            if (c == u'"') {
                if (m_pos < n && m_text[m_pos] == u'"') {
                    field += u'"';
                    ++m_pos;
                } else {
                    in_quotes = false;
                }
            } else {
                if (c == u'\n' || (c == u'\r' && !(m_pos < n && m_text[m_pos] == u'\n')))
                    ++m_line;
                field += c;
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            ++m_pos;
            if (c == u'\r' && m_pos < n && m_text[m_pos] == u'\n')
                ++m_pos;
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
