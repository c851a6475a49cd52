#pragma once

// Audio files for the scans, written by the test: a few silent MPEG frames, tagged
// through TagLib. A test that includes this header links TagLib (tests/CMakeLists.txt
// looks for its name).

#include "tests/support/files.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <utility>

namespace tw_test {

// Silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz), enough for TagLib to find
// the stream; `prefix` goes before them (a hand-made tag).
inline void write_mpeg(const QString &path, const QByteArray &prefix = {})
{
    QByteArray frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x64';
    write_bytes(path, prefix + frame.repeated(8));
}

// An MPEG file with ID3v2.4 text frames, each frame given all its values.
inline void write_tagged_mp3(const QString &path,
                             const QList<std::pair<QByteArray, QStringList>> &frames)
{
    write_mpeg(path);
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    QVERIFY(file.isValid());
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    for (const auto &[id, values] : frames) {
        auto *frame = new TagLib::ID3v2::TextIdentificationFrame(
            TagLib::ByteVector(id.constData(), 4), TagLib::String::UTF8);
        TagLib::StringList list;
        for (const QString &v : values)
            list.append(TagLib::String(v.toStdString(), TagLib::String::UTF8));
        frame->setText(list);
        tag->addFrame(frame);
    }
    QVERIFY(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4));
}

} // namespace tw_test
