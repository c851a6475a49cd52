#pragma once

// The reader and writer of the configuration file's dialect: an INI text whose
// sections nest by the number of brackets around their names, whose comment and
// blank lines belong to the section header or key that follows them, and whose
// values may stand between single, double or triple quotes (multi-line values).
// A file read and written back unchanged is byte for byte the same, provided it
// already used the " = " spacing and no indentation.
//
// Reading rules:
//   - "# ..." and blank lines are comments; they are kept, as written, with the
//     next key or section header; those after the last item are the final comment.
//   - "[name]" opens a section, "[[name]]" a subsection of the section above it,
//     and so on; a header may be only one level deeper than the section it is in.
//   - "key = value": the key is the text before the first "="; the value is
//     unquoted (the rest of the line, trimmed, "#" included), or stands between
//     ' or " on the line, or between ''' or """ and may then span lines (joined by
//     line breaks). After a quoted value only blanks and a "# comment" may follow.
//   - Keys belong to the section most recently opened; a section lists its keys
//     before its subsections when written.
//   - A byte-order mark where a line's text begins is no part of it (not only on
//     the first line: a file pasted into another brings its own).
// Anything else (an unclosed quote, mismatched brackets, a line that is neither a
// comment, a header nor a setting, a duplicate key or section) is an IniError that
// names the file and the line.

#include "core/tw_errors.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace fb_ini {

class IniError : public TracedError {
public:
    IniError(const QString &file, int line, const QString &what);
    const QString &file() const { return m_file; }
    int line() const { return m_line; }

private:
    QString m_file;
    int m_line = 0;
};

struct Entry {
    QString key;
    QString value;
    // Comment and blank lines above the key, exactly as written.
    QStringList comments;
    // A "# ..." comment after a quoted value, with the blanks before it.
    QString inline_comment;
    // The value as it stood in the file (quotes included) and the value it gave;
    // while the value is unchanged the writer writes the file's own text again.
    QString raw;
    QString raw_value;
};

class Section {
public:
    explicit Section(const QString &name = {}, int depth = 0) : m_name(name), m_depth(depth) {}

    const QString &name() const { return m_name; }
    int depth() const { return m_depth; }

    // Comment and blank lines above the header.
    QStringList comments;

    // Keys, in file order.
    QStringList keys() const;
    bool contains(const QString &key) const { return find(key) != nullptr; }
    const Entry *find(const QString &key) const;
    Entry *find(const QString &key);
    // The value of a key; the fallback when the key is absent.
    QString value(const QString &key, const QString &fallback = {}) const;
    // Replaces the value of a key in place, or appends the key after the other keys.
    void set(const QString &key, const QString &value);
    // Appends a whole entry (its comments too); a key already present is replaced.
    void add_entry(const Entry &entry);
    const std::vector<Entry> &entries() const { return m_entries; }
    std::vector<Entry> &entries() { return m_entries; }

    // Subsections, in file order. Pointers into them stay valid until a subsection
    // is added to this section.
    QStringList section_names() const;
    bool has_section(const QString &name) const { return section(name) != nullptr; }
    const Section *section(const QString &name) const;
    Section *section(const QString &name);
    // Appends an empty subsection one level deeper; fails for a name that is taken
    // or that the header syntax cannot carry.
    Section &add_section(const QString &name);
    const std::vector<Section> &sections() const { return m_sections; }

private:
    QString m_name;
    int m_depth = 0;
    std::vector<Entry> m_entries;
    std::vector<Section> m_sections;
};

class Document {
public:
    // Keys before the first section live in the root, which has no header.
    Section root;
    // Comment and blank lines after the last key or header.
    QStringList final_comment;
    // The file the document was read from, for messages; empty for a text.
    QString filename;

    Section *section(const QString &name) { return root.section(name); }
    const Section *section(const QString &name) const { return root.section(name); }
};

// Parses a text; `source` names it in error messages.
Document parse(const QString &text, const QString &source);
// Reads and parses a UTF-8 file. A file that cannot be read is a TracedError.
Document read_file(const QString &path);
// The text of a document, every line ended by "\n".
QString write(const Document &doc);
// How the writer puts a value that is not the file's own text: unquoted when it
// reads back unchanged so, "" when empty, ''' ... ''' for several lines, otherwise
// between quotes. Fails for a value that no quoting can carry.
QString format_value(const QString &value);

} // namespace fb_ini
