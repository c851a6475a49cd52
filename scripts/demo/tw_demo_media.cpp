/*
 * Generates short tunes from a seed and writes each one as a tagged WAV file and as a MIDI file
 * with a text file beside it. Both writers take their notes from the same generator, so equal
 * seeds give the same melody in both formats. Each file is assembled in memory, because its
 * headers hold sizes known only once the content is complete, and is then saved in one go.
 */
#include "scripts/demo/tw_demo_media.h"

#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;

namespace tw_demo_media {
namespace {

constexpr int sample_rate = 22050;
constexpr int note_count = 24;
constexpr double note_seconds = 0.4;

// Two dozen notes of a pentatonic scale, picked by a small linear congruential
// generator so that each title gets its own tune and every run the same one.
std::vector<int> tune(quint32 seed)
{
    static constexpr std::array<int, 10> scale{57, 60, 62, 64, 67, 69, 72, 74, 76, 79};
    std::vector<int> notes;
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
    quint32 state = seed * 2654435761u + 12345u;
    for (int i = 0; i < note_count; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the high half of the state, since the low bits of such a generator repeat after
        // short periods. The remainder keeps the index within the scale.
        notes.push_back(scale[(state >> 16) % scale.size()]);
    }
    return notes;
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// MIDI stores its numbers with the high byte first, while RIFF wants the low byte first.
void put32be(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// A MIDI variable-length quantity.
void put_vlq(QByteArray &out, quint32 value)
{
    // Collects groups of seven bits from the lowest up, then writes them backwards. Every byte but
    // the last written has its top bit set: 420 is 3 * 128 + 36 and becomes 83 24 in hex. Zero
    // still gives one byte.
    QByteArray reversed;
    reversed.append(char(value & 0x7F));
    while ((value >>= 7) != 0)
        reversed.append(char((value & 0x7F) | 0x80));
    for (qsizetype i = reversed.size() - 1; i >= 0; --i)
        out.append(reversed[i]);
}

QString midi_name(const QString &title)
{
    QString name = title;
    name.replace(u' ', u'_');
    return name % u".mid"_s;
}

} // namespace

void write_wav(const QString &path, const QString &title, const QString &artist, quint32 seed)
{
    const int per_note = int(sample_rate * note_seconds);
    QByteArray samples;
    for (const int note : tune(seed)) {
        // Note 69 is A at 440 Hz and twelve steps double the pitch, so note 57 gives 220 Hz.
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        for (int i = 0; i < per_note; ++i) {
            const double t = double(i) / sample_rate;
            // A plucked sound: the tone and its octave, fading out within the note.
            const double envelope = std::exp(-4.0 * t / note_seconds);
            const double wave = std::sin(2 * std::numbers::pi * frequency * t) +
                                0.3 * std::sin(4 * std::numbers::pi * frequency * t);
            // The two sines add up to less than 1.3, so the peak stays under 11700 and fits 16
            // bits. The cast to unsigned keeps the bit pattern of negative samples.
            put16(samples, quint16(qint16(std::lround(9000.0 * envelope * wave))));
        }
    }
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, plus the
    // samples.
    put32(wav, quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 1); // mono
    put32(wav, sample_rate);
    // Bytes per second, then bytes per sample frame and bits per sample; all three must agree with
    // mono 16-bit data.
    put32(wav, sample_rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav.append("data");
    put32(wav, quint32(samples.size()));
    wav.append(samples);
    tw_io::save_file(path, wav);

    // TagLib edits a file on disk, so the samples have to be saved before this point.
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        throw TracedError(u"TagLib cannot open the demo audio file '"_s % path % u"'"_s);
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
    tag->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
    tag->setArtist(TagLib::String(artist.toStdString(), TagLib::String::UTF8));
    tag->setAlbum(TagLib::String("Tarnwick Demo Tunes", TagLib::String::UTF8));
    if (!file.save())
        throw TracedError(u"Cannot tag the demo audio file '"_s % path % u"'"_s);
}

void write_midi(const QString &path, const QString &title, quint32 seed)
{
    constexpr quint32 division = 480;
    // A quarter note is 0.5 s at the default tempo; the notes are a little shorter.
    constexpr quint32 length = 420;
    // 420 ticks of sound and 60 of silence fill one quarter note of 480.
    constexpr quint32 gap = division - length;

    QByteArray track;
    const QByteArray name = title.toLatin1();
    put_vlq(track, 0);
    track.append("\xFF\x03", 2);
    put_vlq(track, quint32(name.size()));
    track.append(name);
    put_vlq(track, 0);
    // The explicit length is needed because the zero byte would otherwise end the string.
    track.append("\xC0\x00", 2); // acoustic grand piano on channel 1
    bool first = true;
    for (const int note : tune(seed)) {
        // Each event is preceded by the ticks since the previous one: the first note starts at
        // once, later ones 60 ticks after the last note ended.
        put_vlq(track, first ? 0 : gap);
        first = false;
        track.append(char(0x90));
        track.append(char(note));
        track.append(char(96));
        put_vlq(track, length);
        track.append(char(0x80));
        track.append(char(note));
        track.append(char(0));
    }
    put_vlq(track, 0);
    // The end-of-track event, which must close every track.
    track.append("\xFF\x2F\x00", 3);

    QByteArray midi("MThd");
    put32be(midi, 6);
    midi.append("\x00\x00\x00\x01", 4); // format 0, one track
    // High byte first: 480 is written as 01 E0 in hex.
    midi.append(char(division >> 8));
    midi.append(char(division & 0xFF));
    midi.append("MTrk");
    put32be(midi, quint32(track.size()));
    midi.append(track);
    tw_io::save_file(path, midi);
}

void write_media(const QString &audio_dir, const QString &midi_dir, const QStringList &titles)
{
    if (!QDir().mkpath(audio_dir) || !QDir().mkpath(midi_dir))
        throw TracedError(u"Cannot make the demo media folders in "_s % audio_dir % u" and "_s %
                          midi_dir);
    // The seed follows the position in the list, so reordering the titles changes which tune each
    // one gets.
    quint32 seed = 1;
    for (const QString &title : titles) {
        write_wav(audio_dir % u'/' % title % u".wav"_s, title, u"The Tarnwick Demo Trio"_s, seed);
        const QString midi = midi_dir % u'/' % midi_name(title);
        write_midi(midi, title, seed);
        // The notes file keeps the full MIDI file name and adds to it, as in My_Tune.mid.txt.
        tw_io::save_file(midi % u".txt"_s,
                         (u"/composer: Tarnwick Demo\n"
                          "A generated demo tune for \u201c"_s %
                          title %
                          u"\u201d: two dozen notes of a pentatonic scale, for trying the "
                          "MIDI playback.\n"_s)
                             .toUtf8());
        ++seed;
    }
}

} // namespace tw_demo_media
