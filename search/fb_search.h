#pragma once

// The database side of one search: the seven searches of the search panel (music
// index, audio, music files, MIDI, ChordPro, JJazzLab, YouTube), the de-duplications
// of music-index rows, and the two look-ups of the audio and MIDI files of one title.
//
// Every function reads the back end from the Store's driver record at each call and
// runs its statements on the shared named-column cursor `dc`; database errors reach
// the caller. A term is the text of one search-panel field as typed; a null or
// blank text is no term. Each search reads `select_limit` and (the music index)
// `include_titles_missing_file` from the configuration at every call.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace fb_search {

// The rows of one search, at most `select_limit` of them, and the total number of
// matches found by a separate, unlimited counting statement.
template <class Row> struct Result {
    std::vector<Row> rows;
    qint64 count = 0;
};

// One row of the music-index search. The two priorities are decimal text and serve
// the de-duplications only.
struct MusicIndexRow {
    QString src_priority;
    QString canonical_priority;
    QString title;
    std::optional<QString> composer;
    QString canonical;
    std::optional<QString> page;
    std::optional<QString> sheet;
    QString src;
    QString local;
    std::optional<QString> file;

    // The cells of the music-index table: title, composer, canonical, page, sheet,
    // src, local, file; no value is an invalid QVariant.
    QVariantList table_values() const;
    static QStringList table_fields();
};

struct AudioRow {
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    QString file; // relative to audio_file_root
};

struct MusicFileRow {
    QString path; // folder relative to music_file_root
    QString file; // the PDF's file name
};

struct MidiRow {
    QString path; // folder relative to midi_file_root
    QString file;
    QString title;
    std::optional<QString> composer;
};

struct ChordProRow {
    QString title;
    QString artist;
    QString file; // relative to chordpro_file_root
};

struct JJazzRow {
    QString title;
    QString file; // relative to jjazz_file_root
};

struct YouTubeRow {
    QString title;
    QString ytitle;
    QString yt_id;
};

// What the audio look-up gives for one title.
struct AudioOfTitle {
    QString title;
    std::optional<QString> artist;
    QString file;
};

// What the MIDI look-up gives for one title.
struct MidiOfTitle {
    QString rpath;
    QString file;
};

// ---- the seven searches; the arguments are terms (null or blank: not given)

Result<MusicIndexRow> do_query_music_file_index_with_join(
    const QString &title, const QString &composer, const QString &lyricist, const QString &album,
    const QString &artist, const QString &src, const QString &canonical);
Result<AudioRow> do_query_audio_files_index(const QString &title, const QString &album,
                                            const QString &artist);
Result<MusicFileRow> do_query_music_filename(const QString &title);
Result<MidiRow> do_query_midi_filename(const QString &title, const QString &composer);
Result<ChordProRow> do_query_chordpro(const QString &title, const QString &artist);
Result<JJazzRow> do_query_jjazz_filename(const QString &title);
Result<YouTubeRow> do_query_youtube_index(const QString &title);

// ---- de-duplication of music-index rows: one row per group, the rows unchanged.
// Priorities compare as whole numbers (one that is not a number ranks after every
// number); among equal priorities the earliest row wins. Groups come in the order of
// the first occurrence of their title and, within a title, of their second key.

// One row per title, the smallest src priority winning.
std::vector<MusicIndexRow> select_unique_titles(const std::vector<MusicIndexRow> &rows);
// One row per title and canonical book, the smallest src priority winning.
std::vector<MusicIndexRow> select_unique_canonicals(const std::vector<MusicIndexRow> &rows);
// One row per title and src, the smallest canonical priority winning.
std::vector<MusicIndexRow> select_unique_srcs(const std::vector<MusicIndexRow> &rows);

// ---- the look-ups of the sheet on screen

// The audio files whose title tag equals the index title, ignoring the case of the
// letters A to Z (on MySQL, under the column's collation); no limit.
std::vector<AudioOfTitle> get_audio_from_titles(const QString &title);
// The MIDI files whose title (from the file name) holds every word of the index
// title, ordered by file; no limit.
std::vector<MidiOfTitle> get_midi_from_titles(const QString &title);

// ---- text helpers

// Every word of the text made required for a boolean full-text match: "+" before each
// word, the words joined by single blanks. The operator characters of the boolean
// syntax are blanks first, so "Bye-Bye" gives "+Bye +Bye". Blank text gives "".
QString make_boolean(const QString &text);
// The text with each operator character of MySQL's boolean full-text syntax
// (+ - < > ( ) ~ * " @) replaced by a blank, so that no typed text makes a MATCH
// statement fail.
QString strip_boolean_operators(const QString &text);
// `select_limit` as a positive whole number; 50 when it holds anything else.
int select_limit();
// Whether `include_titles_missing_file` is on: only the stored text "True" is.
bool include_titles_missing_file();

} // namespace fb_search
