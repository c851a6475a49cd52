/*
 * Builds a song table in two separate passes joined only by an index file. The scan walks the
 * audio folders, reads each accepted file's tags through TagLib and writes the titled ones as
 * compressed JSON; the table step reads that JSON back and inserts one row per record. The scan
 * must therefore have written the index before the table step runs. Tag reading narrows in stages:
 * pick a reader by extension, flatten its tags into one key-to-values map, then look up three
 * keys. Files that fail at any of these stages are reported and counted, while a malformed index
 * throws.
 */
#include "index/fb_audio_scan.h"

#include "core/fb_config.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_gzip.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <nlohmann/json.hpp>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace fb_audio_scan {

// The strings fill TableSql by position, so their order matters. There are two CREATE statements
// because the second uses MySQL-only clauses, and for the same reason the COLLATE NOCASE index
// stands apart from the ALTER TABLE statements. The four placeholders of the INSERT take title,
// artist, album and file in the order in which run_audio_files_step passes them.
const TableSql audio_files_sql{
    u"audio_files",
    u"Building audio_files",
    u"   Audio files total: ",
    u"DROP TABLE IF EXISTS audio_files",
    u"CREATE TABLE audio_files (title VARCHAR(255), artist VARCHAR(255), album VARCHAR(255), "
    u"file VARCHAR(255), id INT AUTO_INCREMENT, PRIMARY KEY(id))",
    u"CREATE TABLE audio_files (id INT UNSIGNED AUTO_INCREMENT, title VARCHAR(255), "
    u"artist VARCHAR(255), album VARCHAR(255), file VARCHAR(255), PRIMARY KEY(id)) "
    u"ENGINE = MYISAM CHARACTER SET 'utf8mb4'",
    u"INSERT INTO audio_files (title, artist, album, file) VALUES (%s, %s, %s, %s)",
    u"CREATE INDEX audio_files_index ON audio_files (title COLLATE NOCASE, artist, album)",
    {u"ALTER TABLE audio_files ADD FULLTEXT(title), ADD FULLTEXT(artist), ADD FULLTEXT(album)",
     u"ALTER TABLE audio_files ADD INDEX(title)"},
};

namespace {

QString from_taglib(const TagLib::String &s)
{
    // Going through the wide string keeps characters outside Latin-1, and its stored length keeps
    // embedded NUL characters, which check_null later looks for.
    return QString::fromStdWString(s.toWString());
}

// A file's tags as the scan looks at them: keys with their values.
using TagSet = std::map<QString, QStringList>;

// A null file means that no reader exists for the extension. A non-null file may still be
// unreadable, so callers test isValid() before using it.
struct Opened {
    std::unique_ptr<TagLib::File> file;
    QString format; // for the error message
};

// The TagLib reader for a lower-case extension, or none for a type TagLib does not
// read (the MIDI types).
Opened open_reader(const QString &path, const QString &ext)
{
    // The bytes need a named variable because fn points into them; a temporary would be gone
    // before the reader is constructed.
    const QByteArray name = QFile::encodeName(path);
    const char *fn = name.constData();
    if (ext == u".mp3"_s)
        return {std::make_unique<TagLib::MPEG::File>(fn), u"MPEG audio"_s};
    if (ext == u".flac"_s || ext == u".fla"_s)
        return {std::make_unique<TagLib::FLAC::File>(fn), u"FLAC"_s};
    if (ext == u".ogg"_s) {
        // The .ogg extension covers two codecs. Vorbis is tried first, and if it does not parse,
        // the FLAC reader is returned unchecked, leaving the caller's isValid() test to decide.
        auto vorbis = std::make_unique<TagLib::Ogg::Vorbis::File>(fn);
        if (vorbis->isValid())
            return {std::move(vorbis), u"Ogg"_s};
        return {std::make_unique<TagLib::Ogg::FLAC::File>(fn), u"Ogg"_s};
    }
    if (ext == u".mpc"_s)
        return {std::make_unique<TagLib::MPC::File>(fn), u"Musepack"_s};
    if (ext == u".ape"_s)
        return {std::make_unique<TagLib::APE::File>(fn), u"Monkey's Audio"_s};
    if (ext == u".wav"_s)
        return {std::make_unique<TagLib::RIFF::WAV::File>(fn), u"WAV"_s};
    if (ext == u".aif"_s || ext == u".aiff"_s)
        return {std::make_unique<TagLib::RIFF::AIFF::File>(fn), u"AIFF"_s};
    if (ext == u".m4a"_s || ext == u".mp4"_s)
        return {std::make_unique<TagLib::MP4::File>(fn), u"MP4"_s};
    if (ext == u".wma"_s)
        return {std::make_unique<TagLib::ASF::File>(fn), u"ASF"_s};
    return {};
}

// The ID3v2 tag of a format that may carry one, when it has frames.
const TagLib::ID3v2::Tag *id3v2_of(TagLib::File *file)
{
    // The result belongs to the file object, so it must not be deleted or used after the file is
    // gone. The has-tag tests come first because TagLib can hand out an empty tag object for a
    // file that carries none on disk.
    const TagLib::ID3v2::Tag *tag = nullptr;
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        if (mpeg->hasID3v2Tag())
            tag = mpeg->ID3v2Tag();
    } else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        if (wav->hasID3v2Tag())
            tag = wav->ID3v2Tag();
    } else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        if (aiff->hasID3v2Tag())
            tag = aiff->tag();
    }
    // A tag without frames counts as no tag, which sends tag_set to the property map instead.
    return tag && !tag->frameList().isEmpty() ? tag : nullptr;
}

// Produces one of two key styles, never a mixture: frame ids such as "TIT2" when id3v2_of finds a
// tag, otherwise lower-cased property names such as "title". pick relies on this when it tries
// both spellings.
TagSet tag_set(TagLib::File *file)
{
    TagSet set;
    if (const TagLib::ID3v2::Tag *id3 = id3v2_of(file)) {
        for (const TagLib::ID3v2::Frame *frame : id3->frameList()) {
            // A frame id is a byte vector without a promised terminator, so its length is passed
            // explicitly.
            const QString id = QString::fromLatin1(QByteArray(
                frame->frameID().data(), static_cast<qsizetype>(frame->frameID().size())));
            QStringList values;
            // Text frames give their values one by one, so pick can join them with a separator it
            // knows; other frame types offer only their single text form.
            if (const auto *text =
                    dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(frame))
                for (const TagLib::String &s : text->fieldList())
                    values.append(from_taglib(s));
            else
                values.append(from_taglib(frame->toString()));
            // A repeated frame id adds its values to the first frame's.
            set[id].append(values);
        }
        return set;
    }
    const TagLib::PropertyMap properties = file->properties();
    for (const auto &[key, values] : properties) {
        QStringList texts;
        for (const TagLib::String &s : values)
            texts.append(from_taglib(s));
        // TagLib's property keys come in upper case, and the lookups in get_title_tag use lower
        // case. Appending rather than assigning keeps the values of keys that become equal.
        set[from_taglib(key).toLower()].append(texts);
    }
    return set;
}

// The value of one tag: the key's first value, else the ID3 frame's text with its
// values NUL-separated, else no value and an error line.
std::optional<QString> pick(const TagSet &set, const QString &key, const QString &frame,
                            const QString &path, const ScanOutput &output)
{
    // A key that is present with no values gives an empty string, not a missing value, and prints
    // no error. A file seen as frames has no such key and falls through to the next test: "TIT2"
    // with the values A and B gives A, NUL, B.
    if (const auto it = set.find(key); it != set.end())
        return it->second.isEmpty() ? QString() : it->second.first();
    if (const auto it = set.find(frame); it != set.end())
        return it->second.join(QChar(u'\0'));
    output.err(u"      ERROR: '"_s % key % u"' or '"_s % frame % u"' not found: "_s % path);
    return std::nullopt;
}

// Counts by extension, in the order in which extensions were first met.
class ExtensionCounts {
public:
    void add(const QString &ext)
    {
        // m_index maps an extension to its position in m_counts. A new extension records the
        // current size first and is appended after, so the two stay in step: the first one met
        // gets position 0, the second position 1.
        const auto it = m_index.constFind(ext);
        if (it == m_index.cend()) {
            m_index.insert(ext, m_counts.size());
            m_counts.emplace_back(ext, 1);
        } else {
            ++m_counts[static_cast<std::size_t>(*it)].second;
        }
    }
    qsizetype total() const
    {
        qsizetype n = 0;
        for (const auto &entry : m_counts)
            n += entry.second;
        return n;
    }
    // Largest count first; equal counts keep their first-met order.
    std::vector<std::pair<QString, qsizetype>> sorted() const
    {
        // The sort works on a copy, because reordering m_counts itself would break the positions
        // held in m_index. With .mp3 2, .flac 5 and .ogg 2 the result is .flac, .mp3, .ogg.
        auto counts = m_counts;
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        return counts;
    }

private:
    QHash<QString, qsizetype> m_index;
    std::vector<std::pair<QString, qsizetype>> m_counts;
};

// The heading is printed even when nothing was counted, and then shows 0 with no lines below it.
void report_block(const QString &heading, const ExtensionCounts &counts, const ScanOutput &output)
{
    output.out(QString());
    output.out(heading % u' ' % QString::number(counts.total()));
    for (const auto &[ext, n] : counts.sorted())
        output.out(ext % u": "_s % QString::number(n));
}

std::optional<QString> optional_text(const json &value)
{
    // Null is the only non-text value accepted here; any other type would make get throw, so
    // read_audio_index checks the type before calling.
    if (value.is_null())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

// The inverse of optional_text: a missing value becomes JSON null and an empty string stays "", so
// the difference survives the round trip through the index.
json optional_json(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    return text->toStdString();
}

} // namespace

// Failures are reported on the output and come back as a TitleTag without values, so one bad file
// does not stop the scan. The caller recognises them by the missing title.
TitleTag get_title_tag(const QString &path, const ScanOutput &output)
{
    const auto open_failed = [&](const QString &type, const QString &value) {
        output.err(u"      ERROR: TagLib failed to open the file"_s);
        output.err(u"        File: "_s % path);
        output.err(u"        Type: "_s % type);
        output.err(u"        Value: "_s % value);
        output.out(QString());
        return TitleTag{};
    };

    // TagLib says nothing about why it could not read a file, so the system's
    // reason is taken from a plain open first.
    {
        // The probe lives in its own block so that it is closed again before TagLib opens the same
        // path.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return open_failed(u"OSError"_s, probe.errorString());
    }

    // Only the last path component is passed on, so a dot in a directory name cannot be taken for
    // the start of an extension.
    const Opened opened =
        open_reader(path, fb_media_scan::extension(path.section(u'/', -1)).toLower());
    if (!opened.file) {
        output.err(u"      ERROR: TagLib returned nothing: "_s % path);
        return {};
    }
    if (!opened.file->isValid())
        return open_failed(u"InvalidFile"_s, u"not a readable "_s % opened.format % u" file"_s);
    // The MPEG reader can count as valid without having found any audio, for instance on some
    // other data named .mp3. A negative offset means that no frame was found.
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(opened.file.get());
        mpeg && mpeg->firstFrameOffset() < 0)
        return open_failed(u"InvalidFile"_s, u"no MPEG audio frame found"_s);

    const TagSet set = tag_set(opened.file.get());
    // Stopping here gives one error line for an untagged file instead of three from the pick calls
    // below.
    if (set.empty()) {
        output.err(u"      ERROR: TagLib returned nothing: "_s % path);
        return {};
    }
    TitleTag tag;
    // The three lookups are independent: a missing artist prints its own error line and leaves the
    // title and album intact.
    tag.title = pick(set, u"title"_s, u"TIT2"_s, path, output);
    tag.artist = pick(set, u"artist"_s, u"TPE1"_s, path, output);
    tag.album = pick(set, u"album"_s, u"TALB"_s, path, output);
    return tag;
}

std::vector<QString> listfiles(const QString &folder, const ScanOutput &output)
{
    std::vector<QString> paths;
    for (const auto &[dir, name] : fb_media_scan::listfiles(folder, output))
        paths.push_back(fb_media_scan::join_path(dir, name));
    return paths;
}

std::optional<QString> check_null(const std::optional<QString> &text, const ScanOutput &output)
{
    // Text without a NUL returns here unchanged and without a note, so the NOTE line appears only
    // for values that were really altered.
    if (!text || text->isEmpty() || !text->contains(QChar(u'\0')))
        return text;
    const QString joined = text->split(QChar(u'\0')).join(u" & "_s);
    output.err(u"    NOTE: Replaced null in '"_s % joined % u"' with ampersand"_s);
    return joined;
}

// The ordered JSON type writes members in the order they are assigned, so the assignments below
// fix the layout of each record. The NUL characters of multiple values are stored as they are and
// are replaced only when the table rows are built.
QByteArray audio_index_json(const std::vector<AudioRecord> &records)
{
    json list = json::array();
    for (const AudioRecord &record : records) {
        json item = json::object();
        item["title"] = record.title.toStdString();
        item["artist"] = optional_json(record.artist);
        item["album"] = optional_json(record.album);
        item["file"] = record.file.toStdString();
        list.push_back(std::move(item));
    }
    json doc = json::object();
    doc["audio_files"] = std::move(list);
    return QByteArray::fromStdString(doc.dump(2, ' ', true));
}

void write_audio_index(const QString &path, const std::vector<AudioRecord> &records)
{
    tw_gzip::write_file(path, audio_index_json(records));
}

std::vector<AudioRecord> read_audio_index(const QString &path)
{
    const QByteArray data = tw_gzip::read_file(path);
    // Only builds the error; each caller throws it. Every message thus names the index file and
    // differs only in the reason.
    const auto bad = [&](const QString &why) {
        return TracedError(u"Audio index '"_s % path % u"' "_s % why,
                           TracedError::Shown::AsErrorLine);
    };
    json doc;
    try {
        // Empty data is not valid JSON either, so it ends in the same "is not JSON" error.
        doc = json::parse(data.constBegin(), data.constEnd());
    } catch (const json::exception &e) {
        throw bad(u"is not JSON: "_s % QString::fromUtf8(e.what()));
    }
    // The order of the tests matters: indexing a non-const object with an absent key would insert
    // that key, so contains() has to come first.
    if (!doc.is_object() || !doc.contains("audio_files") || !doc["audio_files"].is_array())
        throw bad(u"has no \"audio_files\" list"_s);

    std::vector<AudioRecord> records;
    qsizetype position = 0;
    for (const json &item : doc["audio_files"]) {
        // Positions in messages count from zero, so the first record is "record 0".
        const QString where = u"record "_s % QString::number(position++);
        if (!item.is_object())
            throw bad(where % u" is not an object"_s);
        // The presence of all four members is checked before any is read, because indexing a const
        // JSON object with a missing key is undefined behaviour.
        for (const char *member : {"title", "artist", "album", "file"})
            if (!item.contains(member))
                throw bad(where % u" has no \""_s % QString::fromLatin1(member) % u"\""_s);
        const auto text_or_null = [&](const char *member) {
            const json &value = item[member];
            if (!value.is_null() && !value.is_string())
                throw bad(where % u": \""_s % QString::fromLatin1(member) % u"\" is not text"_s);
            return optional_text(value);
        };
        AudioRecord record;
        const auto title = text_or_null("title");
        const auto file = text_or_null("file");
        // Title and file are required, while artist and album may be null. An empty string still
        // counts as text here.
        if (!title || !file)
            throw bad(where % u": \"title\" and \"file\" must be text"_s);
        record.title = *title;
        record.artist = text_or_null("artist");
        record.album = text_or_null("album");
        record.file = *file;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<AudioRecord> audio_files_rows(const QString &index_path, const ScanOutput &output)
{
    std::vector<AudioRecord> rows = read_audio_index(index_path);
    for (AudioRecord &row : rows) {
        // check_null returns a value whenever it is given one, so the fallback only satisfies the
        // optional type.
        row.title = check_null(row.title, output).value_or(QString());
        // A present but empty tag stays an empty column, not NULL.
        row.artist = check_null(row.artist, output);
        if (row.artist)
            row.artist = fb_media_scan::non_null(*row.artist);
        row.album = check_null(row.album, output);
        if (row.album)
            row.album = fb_media_scan::non_null(*row.album);
    }
    return rows;
}

int do_scan_audio_files(const QString &root, const QStringList &folders, const QString &index_path,
                        const QStringList &audio_types, const ScanOutput &output)
{
    output.err(QString());
    output.err(u"Scanning audio library:"_s);

    std::vector<AudioRecord> records;
    ExtensionCounts saved, ignored, tag_errors;
    // An empty list is replaced by the single entry ".", which makes the root itself the folder to
    // walk.
    for (const QString &folder : folders.isEmpty() ? QStringList{u"."_s} : folders) {
        output.err(u"  "_s % folder);
        const QString path = fb_media_scan::join_path(root, folder);
        if (!fb_media_scan::lies_under(root, path)) {
            output.err(u"      WARNING: Audio folder '"_s % folder %
                       u"' does not lie under audio_file_root '"_s % root % u"', skipped"_s);
            continue;
        }
        for (const QString &file : fb_audio_scan::listfiles(path, output)) {
            // The extension keeps its case for the counts and is lower-cased only for the type
            // test, so .MP3 and .mp3 are both read but reported on separate lines.
            const QString ext = fb_media_scan::extension(file.section(u'/', -1));
            const QString relative =
                QDir::toNativeSeparators(fb_media_scan::relative_path(root, file));
            // This test comes before get_title_tag, so files of other types are never opened and
            // cause no tag errors.
            if (!audio_types.contains(ext.toLower())) {
                ignored.add(ext);
                continue;
            }
            const TitleTag tag = get_title_tag(file, output);
            // Only the title decides whether a file is saved; a missing artist or album is stored
            // as null. A title that is present but empty counts as a tag error, like a file that
            // could not be read.
            if (tag.title && !tag.title->isEmpty()) {
                records.push_back({*tag.title, tag.artist, tag.album, relative});
                saved.add(ext);
            } else {
                tag_errors.add(ext);
            }
        }
    }

    // Written once, after the whole walk, so an exception during the scan leaves the previous
    // index in place. A scan that finds nothing still writes an index, with an empty list.
    write_audio_index(index_path, records);

    output.out(QString());
    output.out(u"Titles saved: "_s % QString::number(records.size()));
    for (const auto &[ext, n] : saved.sorted())
        output.out(ext % u": "_s % QString::number(n));
    report_block(u"Extensions ignored:"_s, ignored, output);
    report_block(u"Files with tag errors:"_s, tag_errors, output);
    output.out(QString());
    // The scan does no database work, so this figure is a constant.
    output.out(u"Files with insert errors: 0"_s);
    return 0;
}

int run_audio_files_step(const StepDatabase &db, const QString &index_path,
                         const ScanOutput &output)
{
    const TableSql &sql = audio_files_sql;
    fb_media_scan::begin_step(db, sql, output);
    const std::vector<AudioRecord> rows = audio_files_rows(index_path, output);
    // A default QVariant stands for SQL NULL, while a present but empty text is bound as a string.
    // This keeps an absent tag distinct from an empty one in the table.
    const auto value = [](const std::optional<QString> &text) {
        return text ? QVariant(*text) : QVariant();
    };
    // The values must stay in the column order of the INSERT statement, as the placeholders carry
    // no names.
    for (const AudioRecord &row : rows)
        db.execute(sql.insert.toString(),
                   {row.title, value(row.artist), value(row.album), row.file});
    // Indexing follows the inserts, so the indexes are built once over the full table instead of
    // being updated for each row.
    fb_media_scan::index_step(db, sql);
    output.err(sql.total.toString() % QString::number(rows.size()));
    return 0;
}

int do_scan_audio_files(const Config &conf, const ScanOutput &output)
{
    // The text and list arguments select the overload above that does the work; this one only
    // supplies the settings.
    return do_scan_audio_files(
        conf.val_text(u"audio_file_root"_s), conf.val_list(u"audio_folders"_s),
        conf.val_text(u"audiofile_index"_s), conf.constants().audioFileTypes, output);
}

int run_audio_files_step(const StepDatabase &db, const Config &conf, const ScanOutput &output)
{
    return run_audio_files_step(db, conf.val_text(u"audiofile_index"_s), output);
}

} // namespace fb_audio_scan
