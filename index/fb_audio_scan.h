#pragma once

#include "index/fb_media_scan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Config;

// The audio scan: the tags of every audio file under the audio folders go to this
// host's audio index (gzip-compressed JSON in the configuration directory), and the
// table step loads that index into `audio_files`. The scan is slow on a large
// library, so it is a job of its own; the table step only reads the file.
namespace fb_audio_scan {

using fb_media_scan::ScanOutput;
using fb_media_scan::StepDatabase;
using fb_media_scan::TableSql;

extern const TableSql audio_files_sql;

// The title, artist and album of one file; no value where the file gives none.
struct TitleTag {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
};

// Reads the three tags with TagLib. How each format's tags are looked at:
//  - A file whose format carries ID3v2 (MPEG, WAV, AIFF) and that has an ID3v2 tag
//    with any frame is seen as its frames by frame id: the title is the text of
//    "TIT2", the artist of "TPE1", the album of "TALB", several values of a frame
//    joined with NUL characters. There is no "title" key in this view.
//  - Every other tagged file (FLAC and Ogg Xiph comments, MP4 atoms, APE, ASF,
//    RIFF INFO, ID3v1 alone) is seen through TagLib's property map, whose keys,
//    lower-cased, give "title", "artist" and "album"; of several values the first
//    is taken.
//  - A format that TagLib has no reader for (the MIDI types), a file without any
//    tag and an ID3v2 tag without frames give the "returned nothing" error.
//  - A file that cannot be opened, or that TagLib cannot parse as its extension's
//    format (for MPEG: no audio frame in it), gives the four-line open error.
// ".fla" is read as FLAC. The extension is tested in lower case.
TitleTag get_title_tag(const QString &path, const ScanOutput &output = ScanOutput::standard());

// The full path of every file below the folder, in the order and under the rules of
// fb_media_scan::listfiles (its warnings on `output`).
std::vector<QString> listfiles(const QString &folder, const ScanOutput &output = {});

// Several values of one tag are stored NUL-separated; the table shows them joined
// with " & " and says so in a NOTE line. Empty text and no value pass unchanged.
std::optional<QString> check_null(const std::optional<QString> &text,
                                  const ScanOutput &output = ScanOutput::standard());

// One record of the audio index, in member order.
struct AudioRecord {
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    QString file; // relative to the audio root, platform separators
};

// The document as written: indent of two, ASCII with "\u" escapes, no final line end.
QByteArray audio_index_json(const std::vector<AudioRecord> &records);
// Writes the index through a temporary file renamed over the old one.
void write_audio_index(const QString &path, const std::vector<AudioRecord> &records);
// Reads an index; a missing, broken or ill-formed file raises TracedError naming it.
std::vector<AudioRecord> read_audio_index(const QString &path);

// The rows of `audio_files` from an index file, in its order: title, artist and
// album passed through check_null, no value kept as no value (SQL NULL).
std::vector<AudioRecord> audio_files_rows(const QString &index_path,
                                          const ScanOutput &output = ScanOutput::standard());

// The scan job. `folders` relative to `root` (empty: the root itself); a folder that
// does not lie under the root is skipped with a WARNING line, so one stray entry
// does not cost the whole scan. `audio_types` are the lower-case extensions to read
// (audioFileTypes of the constants). Writes the index at `index_path` once every
// folder is walked, prints the report and returns 0.
int do_scan_audio_files(const QString &root, const QStringList &folders, const QString &index_path,
                        const QStringList &audio_types,
                        const ScanOutput &output = ScanOutput::standard());

// The `audio_files` table step: heading, drop, create, the rows of the index, the
// index statements and the total line. It does not commit: the run's next commit
// ends its transaction.
int run_audio_files_step(const StepDatabase &db, const QString &index_path,
                         const ScanOutput &output = ScanOutput::standard());

// The job and the step with the settings of the configuration: audio_file_root,
// audio_folders and audiofile_index; the audio types of its constants.
int do_scan_audio_files(const Config &conf, const ScanOutput &output = ScanOutput::standard());
int run_audio_files_step(const StepDatabase &db, const Config &conf,
                         const ScanOutput &output = ScanOutput::standard());

} // namespace fb_audio_scan
