#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// Standard MIDI Files, read only as far as the media information needs them: the
// tracks with their names, note-ons and program changes. Every other event is
// passed over by its length, so a file whose events this reader does not know
// (sequencer data, lyrics, SMPTE offsets) still reads.
namespace tw_midi_file {

struct Track {
    // The text of the track's first track-name meta event, as Latin-1 (the format
    // names no encoding, and Latin-1 maps every byte to a character); none when
    // the track has no such event.
    std::optional<QString> name;
    // Every note-on message, a velocity of 0 included: many writers end their
    // notes so, and the count is of the messages in the file, not of the notes.
    qint64 note_on_count = 0;
    // The program numbers (0 to 127) of the track's program changes, of every
    // channel, in the order of the file.
    std::vector<int> programs;
};

struct MidiFile {
    int format = 0;
    // Ticks per quarter note, or the SMPTE form (high byte negative), as stored.
    int division = 0;
    // One entry per track chunk, in file order, as many as the header declares.
    std::vector<Track> tracks;
};

// The file in the bytes. A damaged file (no header, a chunk or an event cut short,
// running status with no status before it, an event this format does not allow,
// fewer track chunks than declared) gives nothing and a reason in *error that
// names the byte offset where reading stopped. Chunks of other types are passed
// over, as are bytes after the last declared track (padding some writers add).
std::optional<MidiFile> parse(QByteArrayView bytes, QString *error);

// The same for the file at path; a file that cannot be read, or is not a regular
// file (a pipe would block the reader), gives nothing and a reason in *error.
std::optional<MidiFile> read_file(const QString &path, QString *error);

} // namespace tw_midi_file
