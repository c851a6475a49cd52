#pragma once

// The demo set's own media: for a few titles of the demo books, a short generated
// tune as a tagged WAV file (the audio scan reads its tags) and as a MIDI file with
// its notes file, so that the Audio and MIDI tables, the title media of a page and
// the built-in player have something to show.

#include <QString>
#include <QStringList>

namespace tw_demo_media {

// A mono 16-bit WAV of about ten seconds, with ID3v2 title, artist and album tags.
// Throws TracedError when the file cannot be written or tagged.
void write_wav(const QString &path, const QString &title, const QString &artist, quint32 seed);
// A format-0 MIDI file of the same kind of tune, its track named by the title.
void write_midi(const QString &path, const QString &title, quint32 seed);

// Writes both kinds for every title: audio_dir/<title>.wav and
// midi_dir/<title with '_' for ' '>.mid with its ".mid.txt" notes file.
void write_media(const QString &audio_dir, const QString &midi_dir, const QStringList &titles);

} // namespace tw_demo_media
