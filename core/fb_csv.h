#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A reader of comma-separated text as the index sources write it: a field may
// stand in double quotes, inside which a doubled quote stands for one quote and
// line ends may occur; fields are taken exactly as they stand, blanks included.
// A line end ends a row ("\n", "\r\n" or a lone "\r"); an empty line is a row
// without fields.
class FbCsv {
public:
    explicit FbCsv(QString text, QChar delimiter = u',');
    // Reads the text line by line from next_line, which gives each physical line
    // with its line end and false at the end, so that a large file is never held
    // whole.
    explicit FbCsv(std::function<bool(QString &line)> next_line, QChar delimiter = u',');

    // The next row, false at the end of the text.
    bool next_row(QStringList &fields);

    // The physical line, from 1, on which the row last returned began.
    qsizetype row_line() const { return m_row_line; }
    // True when the text ended inside a quoted field: the last row then holds
    // everything up to the end of the text.
    bool unterminated_quote() const { return m_unterminated; }

    // All rows of a text at once.
    static QList<QStringList> rows(const QString &text, QChar delimiter = u',');

private:
    // True when a character is at m_pos, after taking the next line if needed.
    bool available() { return m_pos < m_text.size() || take_line(); }
    bool take_line();

    std::function<bool(QString &line)> m_next_line;
    QString m_text;
    QChar m_delimiter;
    qsizetype m_pos = 0;
    qsizetype m_line = 1;
    qsizetype m_row_line = 0;
    bool m_unterminated = false;
};
