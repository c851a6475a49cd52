#include "core/tw_midi_file.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tw_midi_file {

namespace {

// Thrown inside the reader only, so that every check can stop the walk at once;
// parse() turns it into its reason text.
struct Damaged {
    QString reason;
};

// A cursor over the bytes of the whole file. Every read checks the end it is given
// (the end of the file, or of the chunk being read), so a length field can never
// take the reader past its data.
class Cursor {
public:
    explicit Cursor(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype pos() const { return m_pos; }
    qsizetype size() const { return m_bytes.size(); }

    // Stops the walk at the byte about to be read.
    [[noreturn]] void fail(const QString &what) const { fail_at(m_pos, what); }
    // Stops it at the byte just read, which is itself wrong.
    [[noreturn]] void fail_last(const QString &what) const { fail_at(m_pos - 1, what); }
    [[noreturn]] static void fail_at(qsizetype offset, const QString &what)
    {
        throw Damaged{what % u" at byte "_s % QString::number(offset)};
    }

    void need(qsizetype count, qsizetype end, const QString &what) const
    {
        if (count > end - m_pos)
            fail(what % u" is cut short"_s);
    }

    quint8 byte(qsizetype end, const QString &what)
    {
        need(1, end, what);
        return static_cast<quint8>(m_bytes[m_pos++]);
    }

    quint32 big_endian(int width, qsizetype end, const QString &what)
    {
        need(width, end, what);
        quint32 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | static_cast<quint8>(m_bytes[m_pos++]);
        return value;
    }

    QByteArrayView take(qsizetype count, qsizetype end, const QString &what)
    {
        need(count, end, what);
        const QByteArrayView part = m_bytes.sliced(m_pos, count);
        m_pos += count;
        return part;
    }

    void skip(qsizetype count, qsizetype end, const QString &what)
    {
        need(count, end, what);
        m_pos += count;
    }

    // A variable-length quantity: seven bits a byte, the high bit set on all but
    // the last. The format allows four bytes (28 bits); a fifth would mean a value
    // no writer can produce, so it is damage.
    quint32 variable(qsizetype end, const QString &what)
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            const quint8 b = byte(end, what);
            value = (value << 7) | (b & 0x7f);
            if (!(b & 0x80))
                return value;
        }
        fail(what % u" is longer than four bytes"_s);
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

// Data bytes of a channel message after its status byte: two, except for program
// change and channel pressure.
int data_length(quint8 status)
{
    const quint8 kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

quint8 data_byte(Cursor &in, qsizetype end, const QString &what)
{
    const quint8 b = in.byte(end, what);
    if (b & 0x80)
        in.fail_last(what % u" has a data byte above 127"_s);
    return b;
}

Track read_track(Cursor &in, qsizetype end, int number)
{
    const QString label = u"track "_s % QString::number(number);
    const QString event = u"an event of "_s % label;
    Track track;
    // 0 while no channel message has been read. Meta and system-exclusive events
    // leave it as it was: the format says they cancel it, but writers that run a
    // status on across them exist, and a file that follows the format always sends
    // a status after them, so keeping it costs that file nothing.
    quint8 running = 0;
    while (in.pos() < end) {
        in.variable(end, u"a delta time of "_s % label);
        const quint8 first = in.byte(end, event);
        const bool has_status = first & 0x80;
        quint8 status = first;
        if (!has_status) {
            if (!running)
                in.fail_last(u"running status with no status before it in "_s % label);
            status = running;
        }
        if (status == 0xff) {
            const quint8 type = in.byte(end, u"a meta event of "_s % label);
            const quint32 length = in.variable(end, u"the length of a meta event of "_s % label);
            const QByteArrayView data = in.take(length, end, u"a meta event of "_s % label);
            if (type == 0x03 && !track.name)
                track.name = QString::fromLatin1(data);
            // End of track: whatever else the chunk holds is not part of the track.
            if (type == 0x2f)
                break;
            continue;
        }
        if (status == 0xf0 || status == 0xf7) {
            const quint32 length =
                in.variable(end, u"the length of a system-exclusive event of "_s % label);
            in.skip(length, end, u"a system-exclusive event of "_s % label);
            continue;
        }
        if (status >= 0xf0) {
            in.fail_last(u"the status byte 0x"_s % QString::number(status, 16) % u" of "_s % label %
                         u", which a MIDI file does not allow,"_s);
        }
        running = status;
        // Under running status the byte just read was the message's first data byte.
        quint8 data[2] = {0, 0};
        const int count = data_length(status);
        for (int i = 0; i < count; ++i) {
            if (i == 0 && !has_status) {
                data[0] = first;
                continue;
            }
            data[i] = data_byte(in, end, event);
        }
        if ((status & 0xf0) == 0x90)
            ++track.note_on_count;
        else if ((status & 0xf0) == 0xc0)
            track.programs.push_back(data[0]);
    }
    return track;
}

MidiFile read_all(Cursor &in)
{
    const qsizetype end = in.size();
    if (in.size() < 4 || in.take(4, end, u"the header"_s) != "MThd")
        Cursor::fail_at(0, u"no MIDI file header (\"MThd\")"_s);
    const quint32 header_length = in.big_endian(4, end, u"the header"_s);
    if (header_length < 6)
        Cursor::fail_at(4, u"a header length of "_s % QString::number(header_length) %
                               u" bytes, less than 6,"_s);
    const qsizetype header_end = in.pos() + header_length;
    in.need(header_length, end, u"the header"_s);
    MidiFile midi;
    midi.format = static_cast<int>(in.big_endian(2, header_end, u"the header"_s));
    const quint32 declared = in.big_endian(2, header_end, u"the header"_s);
    midi.division = static_cast<qint16>(in.big_endian(2, header_end, u"the header"_s));
    // A longer header may come from a later version of the format: its extra bytes
    // are passed over.
    in.skip(header_end - in.pos(), header_end, u"the header"_s);

    while (midi.tracks.size() < declared) {
        const int number = static_cast<int>(midi.tracks.size());
        const QString label = u"track "_s % QString::number(number);
        if (in.pos() == end) {
            in.fail(u"the header declares "_s % QString::number(declared) %
                    u" tracks, but the file ends after "_s % QString::number(number) % u","_s);
        }
        const QByteArrayView type = in.take(4, end, u"the chunk header of "_s % label);
        const quint32 length = in.big_endian(4, end, u"the chunk header of "_s % label);
        in.need(length, end, u"the chunk of "_s % label);
        const qsizetype chunk_end = in.pos() + length;
        if (type == "MTrk")
            midi.tracks.push_back(read_track(in, chunk_end, number));
        // Chunks of other types are for other programs: the format asks readers to
        // pass over them.
        in.skip(chunk_end - in.pos(), chunk_end, label);
    }
    return midi;
}

} // namespace

std::optional<MidiFile> parse(QByteArrayView bytes, QString *error)
{
    Cursor in(bytes);
    try {
        return read_all(in);
    } catch (const Damaged &damage) {
        if (error)
            *error = damage.reason;
        return std::nullopt;
    }
}

std::optional<MidiFile> read_file(const QString &path, QString *error)
{
    const auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return failed(u"no such file"_s);
    if (!info.isFile())
        return failed(u"not a regular file"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    return parse(bytes, error);
}

} // namespace tw_midi_file
