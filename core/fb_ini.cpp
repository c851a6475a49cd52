#include "core/fb_ini.h"

#include "core/tw_text.h"

#include <QFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace fb_ini {

IniError::IniError(const QString &file, int line, const QString &what)
    : TracedError(u"Error in configuration file '"_s % file % u"' at line "_s %
                  QString::number(line) % u": "_s % what),
      m_file(file), m_line(line)
{}

// ---------------------------------------------------------------------------
// Section

QStringList Section::keys() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.key;
    return out;
}

const Entry *Section::find(const QString &key) const
{
    for (const Entry &e : m_entries) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

Entry *Section::find(const QString &key)
{
    for (Entry &e : m_entries) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

QString Section::value(const QString &key, const QString &fallback) const
{
    const Entry *e = find(key);
    return e ? e->value : fallback;
}

void Section::set(const QString &key, const QString &value)
{
    if (Entry *e = find(key)) {
        e->value = value;
        return;
    }
    Entry e;
    e.key = key;
    e.value = value;
    m_entries.push_back(e);
}

void Section::add_entry(const Entry &entry)
{
    if (Entry *e = find(entry.key)) {
        *e = entry;
        return;
    }
    m_entries.push_back(entry);
}

QStringList Section::section_names() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out << s.name();
    return out;
}

const Section *Section::section(const QString &name) const
{
    for (const Section &s : m_sections) {
        if (s.name() == name)
            return &s;
    }
    return nullptr;
}

Section *Section::section(const QString &name)
{
    for (Section &s : m_sections) {
        if (s.name() == name)
            return &s;
    }
    return nullptr;
}

Section &Section::add_section(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed != name || name.contains(u'[') || name.contains(u']') ||
        name.contains(u'\n') || name.contains(u'\r'))
        throw TracedError(u"A section cannot be named '"_s % name % u"'"_s);
    if (has_section(name))
        throw TracedError(u"Section '"_s % name % u"' exists already"_s);
    m_sections.emplace_back(name, m_depth + 1);
    return m_sections.back();
}

// ---------------------------------------------------------------------------
// Reading

namespace {

const QString triple_single = u"'''"_s;
const QString triple_double = u"\"\"\""_s;

// A byte-order mark where a line's text begins (a file pasted into another one
// brings its own) would become part of a key or a header, and the setting would
// read as missing.
QString strip_bom(QString line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    if (i < line.size() && line.at(i) == QChar(0xFEFF))
        line.remove(i, 1);
    return line;
}

class Parser {
public:
    Parser(const QString &text, const QString &source) : m_source(source)
    {
        m_lines = tw_text::split_lines(text.startsWith(QChar(0xFEFF)) ? QStringView(text).sliced(1)
                                                                      : QStringView(text));
        for (QString &line : m_lines)
            line = strip_bom(line);
    }

    Document run()
    {
        Document doc;
        doc.filename = m_source;
        // The chain of open sections; the root is always first. Pointers stay
        // valid because only the innermost open section ever gets a new child.
        std::vector<Section *> open{&doc.root};
        QStringList pending;

        for (m_index = 0; m_index < m_lines.size(); ++m_index) {
            const QString &line = m_lines[m_index];
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
                pending << line;
                continue;
            }
            if (trimmed.startsWith(u'[')) {
                open_section(trimmed, open, pending);
                continue;
            }
            read_setting(line, *open.back(), pending);
        }
        doc.final_comment = pending;
        return doc;
    }

private:
    [[noreturn]] void fail(const QString &what, int line = 0) const
    {
        throw IniError(m_source, line > 0 ? line : static_cast<int>(m_index) + 1, what);
    }

    void open_section(const QString &trimmed, std::vector<Section *> &open, QStringList &pending)
    {
        qsizetype depth = 0;
        while (depth < trimmed.size() && trimmed[depth] == u'[')
            ++depth;
        qsizetype closing = 0;
        while (closing < trimmed.size() && trimmed[trimmed.size() - 1 - closing] == u']')
            ++closing;
        if (closing != depth || trimmed.size() <= 2 * depth)
            fail(u"mismatched brackets in section header '"_s % trimmed % u"'"_s);
        const QString inner = trimmed.mid(depth, trimmed.size() - 2 * depth);
        const QString name = inner.trimmed();
        if (name.isEmpty() || name.contains(u'[') || name.contains(u']'))
            fail(u"mismatched brackets in section header '"_s % trimmed % u"'"_s);
        const auto level = static_cast<size_t>(depth);
        if (level > open.size())
            fail(u"section '"_s % name % u"' is nested deeper than the section it is in"_s);
        open.resize(level);
        Section *parent = open.back();
        if (parent->has_section(name))
            fail(u"duplicate section '"_s % name % u"'"_s);
        Section &added = parent->add_section(name);
        added.comments = pending;
        pending.clear();
        open.push_back(&added);
    }

    void read_setting(const QString &line, Section &section, QStringList &pending)
    {
        const int first_line = static_cast<int>(m_index) + 1;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            fail(u"the line is neither a comment, a section header nor a 'key = value' setting"_s);
        Entry entry;
        entry.key = line.left(eq).trimmed();
        if (entry.key.isEmpty())
            fail(u"a setting without a key"_s);
        if (section.contains(entry.key))
            fail(u"duplicate key '"_s % entry.key % u"'"_s);

        QString rest = line.mid(eq + 1).trimmed();
        QString after;
        if (rest.startsWith(triple_single) || rest.startsWith(triple_double)) {
            const QString quote = rest.left(3);
            const qsizetype close = rest.indexOf(quote, 3);
            if (close >= 0) {
                entry.value = rest.mid(3, close - 3);
                entry.raw = rest.left(close + 3);
                after = rest.mid(close + 3);
            } else {
                QStringList parts{rest.mid(3)};
                QStringList raw_lines{rest};
                bool closed = false;
                while (++m_index < m_lines.size()) {
                    const QString &next = m_lines[m_index];
                    const qsizetype end = next.indexOf(quote);
                    if (end >= 0) {
                        parts << next.left(end);
                        raw_lines << next.left(end + 3);
                        after = next.mid(end + 3);
                        closed = true;
                        break;
                    }
                    parts << next;
                    raw_lines << next;
                }
                if (!closed)
                    fail(u"the triple-quoted value of '"_s % entry.key % u"' is never closed"_s,
                         first_line);
                // The quotes found are the opening ones of a later setting, or text
                // follows them: the value was left open where it began, and that is
                // the line to name.
                const QString before = m_lines[m_index].left(m_lines[m_index].indexOf(quote));
                const bool opens_setting =
                    before.trimmed().endsWith(u'=') && before.trimmed().size() > 1;
                const QString tail = after.trimmed();
                if (opens_setting || (!tail.isEmpty() && !tail.startsWith(u'#')))
                    fail(u"the triple-quoted value of '"_s % entry.key %
                             u"' is never closed: the next "_s % quote % u" on line "_s %
                             QString::number(m_index + 1) % u" belongs to other text"_s,
                         first_line);
                entry.value = parts.join(u'\n');
                entry.raw = raw_lines.join(u'\n');
            }
        } else if (rest.startsWith(u'\'') || rest.startsWith(u'"')) {
            const QChar quote = rest[0];
            const qsizetype close = rest.indexOf(quote, 1);
            if (close < 0)
                fail(u"the quoted value of '"_s % entry.key % u"' is never closed"_s);
            entry.value = rest.mid(1, close - 1);
            entry.raw = rest.left(close + 1);
            after = rest.mid(close + 1);
        } else {
            entry.value = rest;
            entry.raw = rest;
        }

        if (!after.trimmed().isEmpty()) {
            if (!after.trimmed().startsWith(u'#'))
                fail(u"unexpected text after the quoted value of '"_s % entry.key % u"'"_s);
            entry.inline_comment = after;
        }
        entry.raw_value = entry.value;
        entry.comments = pending;
        pending.clear();
        section.add_entry(entry);
    }

    QString m_source;
    QStringList m_lines;
    qsizetype m_index = 0;
};

void write_section(const Section &section, QString &out)
{
    if (section.depth() > 0) {
        for (const QString &c : section.comments)
            out += c % u'\n';
        const QString open(section.depth(), u'[');
        const QString close(section.depth(), u']');
        out += open % section.name() % close % u'\n';
    }
    for (const Entry &e : section.entries()) {
        for (const QString &c : e.comments)
            out += c % u'\n';
        const bool own_text = !e.raw.isNull() && e.value == e.raw_value;
        out += e.key % u" = "_s % (own_text ? e.raw : format_value(e.value)) % e.inline_comment %
               u'\n';
    }
    for (const Section &sub : section.sections())
        write_section(sub, out);
}

bool reads_back_unquoted(const QString &value)
{
    return !value.isEmpty() && value == value.trimmed() && !value.startsWith(u'\'') &&
           !value.startsWith(u'"') && !value.contains(u'\n') && !value.contains(u'\r');
}

} // namespace

Document parse(const QString &text, const QString &source)
{
    return Parser(text, source).run();
}

Document read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TracedError(u"Cannot read configuration file '"_s % path % u"': "_s %
                          file.errorString());
    const QByteArray bytes = file.readAll();
    // Stateless: a character cut off at the end of the input is an error, not state
    // kept for input that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        // Text that is not UTF-8 would come back changed from the next save, so the
        // file is refused, naming the first line that holds such bytes.
        const QList<QByteArrayView> lines = tw_text::split_lines(bytes);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QStringDecoder line_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            (void)QString(line_decoder(lines[i]));
            if (line_decoder.hasError())
                throw IniError(path, static_cast<int>(i) + 1, u"the line is not UTF-8 text"_s);
        }
        throw IniError(path, static_cast<int>(lines.size()), u"the file is not UTF-8 text"_s);
    }
    return parse(text, path);
}

QString write(const Document &doc)
{
    QString out;
    write_section(doc.root, out);
    for (const QString &c : doc.final_comment)
        out += c % u'\n';
    return out;
}

QString format_value(const QString &value)
{
    if (value.isEmpty())
        return u"\"\""_s;
    if (reads_back_unquoted(value))
        return value;
    const bool multi_line = value.contains(u'\n') || value.contains(u'\r');
    if (!multi_line) {
        if (!value.contains(u'"'))
            return u'"' % value % u'"';
        if (!value.contains(u'\''))
            return u'\'' % value % u'\'';
    }
    // Triple quotes end at their first occurrence, so the value must not hold them
    // nor end with their quote character.
    if (!value.contains(triple_single) && !value.endsWith(u'\''))
        return triple_single % value % triple_single;
    if (!value.contains(triple_double) && !value.endsWith(u'"'))
        return triple_double % value % triple_double;
    throw TracedError(u"The value '"_s % value %
                      u"' cannot be written to the configuration file"_s);
}

} // namespace fb_ini
