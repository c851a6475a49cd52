#include "index/fb_music_index.h"

#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "core/tw_io.h"
#include "core/tw_text.h"
#include "index/fb_title_correction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

void print_error_line(const QString &line)
{
    tw_io::print_line(stderr, line);
}

// Writes a whole text file through a temporary file, so that a failed run never
// leaves half a file behind.
void write_text_file(const QString &path, const QString &text)
{
    if (const auto failed = tw_io::try_save_file(path, text.toUtf8()))
        throw TracedError(u"Cannot write '"_s % path % u"': "_s % *failed,
                          TracedError::Shown::AsErrorLine);
}

QString joined_lines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line % u'\n';
    return text;
}

// The src part of a Music-Index folder entry: the text before its first "-", or
// the whole name.
QString src_of(const QString &name)
{
    const qsizetype dash = name.indexOf(u'-');
    return dash < 0 ? name : name.left(dash);
}

QStringList folder_names(const QString &dir)
{
    const QDir folder(dir);
    if (!folder.exists())
        throw TracedError(u"Music-Index folder '"_s % dir % u"' not found"_s,
                          TracedError::Shown::AsErrorLine);
    return folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDir::Unsorted);
}

} // namespace

namespace fb_music_index {

QString collapse_white_space(const QString &text)
{
    return text.simplified();
}

QString clean_filename(const QString &local)
{
    // Transliterate first, so that no character of the approximation can bring a
    // separator or a blank into the name behind the replacements' back.
    const QString ascii = fb_title_correction::to_ascii(local);
    QString out;
    out.reserve(ascii.size());
    for (const QChar c : ascii) {
        const char16_t u = c.unicode();
        if (u == u' ')
            out += u'_';
        else if (u == u'/' || u == u'\\')
            out += u'-';
        else if (u == u':' || u < 0x20 || u == 0x7f)
            continue;
        else
            out += c;
    }
    return out;
}

QString broken_book_text(const QString &path, const QString &reason)
{
    return u"Broken Music-Index book file '"_s % path % u"': "_s % reason;
}

QString not_an_object_text(const QString &path)
{
    return u"Music-Index book file '"_s % path % u"' holds no JSON object"_s;
}

QString correction_file(const QString &corrections_setting, QChar letter)
{
    const QString ending = u'.' % QString(letter) % u".txt"_s;
    const qsizetype slash = corrections_setting.lastIndexOf(u'/');
    const qsizetype dot = corrections_setting.lastIndexOf(u'.');
    // A dot that starts the file name (a hidden file) is no extension.
    qsizetype name_start = slash + 1;
    while (name_start < corrections_setting.size() && corrections_setting[name_start] == u'.')
        ++name_start;
    if (dot > name_start)
        return corrections_setting.left(dot) % ending;
    return corrections_setting % ending;
}

namespace {

// Indent 2, ASCII escapes in lower-case hex (surrogate pairs beyond the BMP),
// invalid UTF-8 replaced, no line end after the closing brace.
std::string dumped(const nlohmann::ordered_json &value)
{
    return value.dump(2, ' ', true, nlohmann::json::error_handler_t::replace);
}

QByteArray dumped_text(const QString &text)
{
    return QByteArray::fromStdString(dumped(collapse_white_space(text).toStdString()));
}

} // namespace

BookJson::BookJson(const QString &local, const QString &source)
{
    m_text = "{\n  \"local\": " + dumped_text(local) + ",\n  \"source\": " + dumped_text(source) +
             ",\n  \"contents\": [";
}

void BookJson::add(const IndexEntry &entry)
{
    m_text += m_empty ? "\n    " : ",\n    ";
    m_empty = false;
    // An entry dumped on its own, every line but the first moved in by the four
    // blanks of its place in "contents", is the text the whole tree would give.
    const std::string text = dumped(entry);
    qsizetype start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', static_cast<std::size_t>(start));
        if (end == std::string::npos)
            break;
        m_text.append(text.data() + start, static_cast<qsizetype>(end) + 1 - start);
        m_text += "    ";
        start = static_cast<qsizetype>(end) + 1;
    }
    m_text.append(text.data() + start, static_cast<qsizetype>(text.size()) - start);
}

QByteArray BookJson::finish()
{
    m_text += m_empty ? "]\n}" : "\n  ]\n}";
    return std::move(m_text);
}

QByteArray book_json(const QString &local, const QString &source,
                     const std::vector<IndexEntry> &entries)
{
    BookJson book(local, source);
    for (const IndexEntry &entry : entries)
        book.add(entry);
    return book.finish();
}

QString read_utf8_file(const QString &path, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TracedError(u"Cannot read "_s % what % u" '"_s % path % u"': "_s % file.errorString(),
                          TracedError::Shown::AsErrorLine);
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

QStringList continuation_lines(const QStringList &lines, const QString &file_name)
{
    QStringList out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        while (line.endsWith(u'\\')) {
            line.chop(1);
            if (i + 1 >= lines.size())
                throw TracedError(u"The last line of '"_s % file_name %
                                      u"' ends in a backslash, which continues nothing"_s,
                                  TracedError::Shown::AsErrorLine);
            line += lines[++i];
        }
        out << line;
    }
    return out;
}

QStringList continuation_lines_of_file(const QString &path)
{
    return continuation_lines(tw_text::split_lines(read_utf8_file(path, u"file"_s)), path);
}

} // namespace fb_music_index

using namespace fb_music_index;

FbMusicIndex::FbMusicIndex(MusicIndexSettings settings) : m_settings(std::move(settings)) {}

void FbMusicIndex::load_corrections()
{
    m_corrections.clear();
    read_correction_file(correction_file(m_settings.corrections, u'A'));
    read_correction_file(correction_file(m_settings.corrections, u'B'));
}

void FbMusicIndex::read_correction_file(const QString &path)
{
    const QStringList lines = tw_text::split_lines(read_utf8_file(path, u"correction file"_s));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // One stray blank line must not stop every converter.
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype bars = line.count(u'|');
        if (bars != 1 && bars != 2) {
            print_error_line(u"ERROR: Unexpected field count "_s % QString::number(bars) %
                             u" on line "_s % QString::number(i + 1) % u" in correction file "_s %
                             path);
            throw ExitRequest{1};
        }
        const QStringList fields = line.split(u'|');
        m_corrections.insert(fields[0].trimmed(), fields[1].trimmed());
    }
}

void FbMusicIndex::add(const QString &book, IndexEntry entry)
{
    const auto title = entry.find("title");
    QString raw;
    if (title != entry.end() && title->is_string())
        raw = QString::fromStdString(title->get<std::string>());
    std::optional<QString> fixed = fb_title_correction::do_correction(collapse_white_space(raw));
    if (fixed) {
        const auto correction = m_corrections.constFind(*fixed);
        if (correction != m_corrections.constEnd())
            fixed = *correction;
    }
    entry["title"] =
        fixed ? nlohmann::ordered_json(fixed->toStdString()) : nlohmann::ordered_json(nullptr);
    m_books[book].append(entry);
}

void FbMusicIndex::set_music_file(const QString &book, const QString &path)
{
    if (!m_music_files.contains(book))
        m_music_files.insert(book, path);
}

void FbMusicIndex::write_prototypes(const QStringList &names)
{
    QStringList local2canon, sheet_offsets, canonical2file;
    for (const QString &name : names) {
        // Collapsed as in the book files, so that the tables made from them join.
        const QString local = collapse_white_space(name);
        local2canon << local % u" | "_s % local;
        sheet_offsets << local % u" | (1, 0)"_s;
        const auto file = m_music_files.constFind(name);
        canonical2file << local % u" | "_s %
                              (file != m_music_files.constEnd() ? *file : local % u".pdf"_s);
    }
    const std::pair<const char16_t *, const QStringList *> files[] = {
        {u"Proto-Sheet-Offsets.txt", &sheet_offsets},
        {u"Proto-Local2Canon.txt", &local2canon},
        {u"Proto-Canonical2File.txt", &canonical2file},
    };

    QString dir =
        m_settings.prototype_dir.isEmpty() ? QDir::currentPath() : m_settings.prototype_dir;
    const QFileInfo info(dir);
    if (!(info.isDir() && info.isWritable()) && !m_settings.prototype_fallback_dir.isEmpty()) {
        // An installed package folder is read-only; the prototypes are only a
        // help for the user, so they go where the user's own files are.
        print_error_line(u"WARNING: Cannot write the prototype files into '"_s % dir %
                         u"', writing them into '"_s % m_settings.prototype_fallback_dir %
                         u"' instead"_s);
        dir = m_settings.prototype_fallback_dir;
    }
    for (const auto &[name, lines] : files)
        write_text_file(dir % u'/' % QString::fromUtf16(name), joined_lines(*lines));
}

void FbMusicIndex::save(const QString &source, const QString &src)
{
    const QStringList names = tw_text::sorted_by_code_point(m_books.keys());

    write_text_file(m_settings.local_book_names, joined_lines(names));
    write_prototypes(names);
    if (names.isEmpty()) {
        // An empty or unreadable raw index is far likelier than a source that
        // really lost every book, so the books of the last good run stay indexed.
        print_error_line(u"WARNING: "_s % source %
                         u" yielded no index entry; its book files in the Music-Index folder "
                         "are left as they were"_s);
        return;
    }

    QSet<QString> written;
    for (const QString &name : names) {
        const QString cleaned = clean_filename(name);
        QString file_name = src % u'-' % cleaned % u".json.gz"_s;
        // Two local names that clean alike must not share one file: the later one
        // in name order gets a number.
        for (int n = 2; written.contains(file_name); ++n)
            file_name = src % u'-' % cleaned % u'-' % QString::number(n) % u".json.gz"_s;
        if (file_name != src % u'-' % cleaned % u".json.gz"_s)
            print_error_line(u"WARNING: Book '"_s % name % u"' of "_s % source %
                             u" has the same file name as another book, written as '"_s %
                             file_name % u"'"_s);
        written.insert(file_name);
        // One book's text at a time: the packed entries are the only copy of the
        // whole source.
        BookJson json(name, source);
        m_books.constFind(name)->for_each([&](const IndexEntry &entry) { json.add(entry); });
        tw_gzip::write_file(m_settings.music_index_dir % u'/' % file_name, json.finish());
    }

    // A book since excluded or renamed must stop being indexed.
    QDir folder(m_settings.music_index_dir);
    const QStringList present =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : present) {
        if (!name.startsWith(src % u'-') || !name.endsWith(u".json.gz"_s) || written.contains(name))
            continue;
        if (!folder.remove(name))
            print_error_line(u"WARNING: Cannot remove the stale book file '"_s %
                             folder.filePath(name) % u"'"_s);
    }
}

QStringList FbMusicIndex::get_srcs_from_index() const
{
    QStringList srcs;
    QSet<QString> seen;
    for (const QString &name : folder_names(m_settings.music_index_dir)) {
        if (name.startsWith(u'.'))
            continue;
        const QString src = src_of(name);
        if (!seen.contains(src)) {
            seen.insert(src);
            srcs << src;
        }
    }
    return srcs;
}

void FbMusicIndex::traverse_sources(const std::function<void(const QString &src)> &callback) const
{
    for (const QString &src : get_srcs_from_index())
        callback(src);
}

void FbMusicIndex::get_music_index_files_by_src(
    const QString &src,
    const std::function<void(const QString &path, const QString &name)> &callback) const
{
    for (const QString &name : folder_names(m_settings.music_index_dir)) {
        // The src part must be the src itself: a bare prefix test would hand the
        // books of "Usrx" to "Usr" as well.
        if (name.startsWith(u'.') || !name.endsWith(u".json.gz"_s) || src_of(name) != src)
            continue;
        callback(m_settings.music_index_dir % u'/' % name, name);
    }
}

void FbMusicIndex::get_music_index_data_by_src(const QString &src,
                                               const BookCallback &callback) const
{
    get_music_index_files_by_src(src, [&](const QString &path, const QString &name) {
        const QByteArray text = tw_gzip::read_file(path, max_book_data);
        nlohmann::ordered_json book;
        try {
            book = nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
        } catch (const nlohmann::json::exception &e) {
            throw TracedError(broken_book_text(path, QString::fromUtf8(e.what())),
                              TracedError::Shown::AsErrorLine);
        }
        if (!book.is_object())
            throw TracedError(not_an_object_text(path), TracedError::Shown::AsErrorLine);
        callback(src, book, name);
    });
}
