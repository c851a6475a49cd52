#pragma once

// Standard MIDI Files written byte by byte, so that a test shows exactly what the
// reader meets: running status, velocity-0 note-ons, sysex and meta events whose
// data look like status bytes, damage at a chosen place. Every event function gives
// the delta time and the event's bytes; a track is a chunk of such events.

#include <QByteArray>

#include <initializer_list>

namespace tw_test::midi {

// A variable-length quantity, as many bytes as the value needs.
inline QByteArray vlq(quint32 value)
{
    QByteArray out(1, static_cast<char>(value & 0x7f));
    while (value >>= 7)
        out.prepend(static_cast<char>(0x80 | (value & 0x7f)));
    return out;
}

inline QByteArray be(quint32 value, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

inline QByteArray chunk(const char (&type)[5], const QByteArray &body)
{
    return QByteArray(type, 4) + be(static_cast<quint32>(body.size()), 4) + body;
}

inline QByteArray header(int format, int tracks, int division = 96)
{
    return chunk("MThd", be(format, 2) + be(tracks, 2) + be(division, 2));
}

inline QByteArray track(const QByteArray &events)
{
    return chunk("MTrk", events);
}

// Any bytes after a delta time: running-status data, a made-up status.
inline QByteArray raw(std::initializer_list<int> values, quint32 delta = 0)
{
    return vlq(delta) + bytes(values);
}

inline QByteArray note_on(int channel, int key, int velocity, quint32 delta = 0)
{
    return raw({0x90 | channel, key, velocity}, delta);
}

inline QByteArray note_off(int channel, int key, quint32 delta = 0)
{
    return raw({0x80 | channel, key, 64}, delta);
}

inline QByteArray program(int channel, int number, quint32 delta = 0)
{
    return raw({0xc0 | channel, number}, delta);
}

inline QByteArray meta(int type, const QByteArray &data, quint32 delta = 0)
{
    return vlq(delta) + bytes({0xff, type}) + vlq(static_cast<quint32>(data.size())) + data;
}

inline QByteArray track_name(const QByteArray &name)
{
    return meta(0x03, name);
}

inline QByteArray end_of_track()
{
    return meta(0x2f, {});
}

// A system-exclusive event: F0 with its data (which ends in F7), or an F7 escape.
inline QByteArray sysex(int status, const QByteArray &data, quint32 delta = 0)
{
    return vlq(delta) + bytes({status}) + vlq(static_cast<quint32>(data.size())) + data;
}

} // namespace tw_test::midi
