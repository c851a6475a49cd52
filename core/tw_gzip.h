#pragma once

#include <QByteArray>
#include <QString>

// gzip streams (RFC 1952) in memory and on disk, through zlib.
namespace tw_gzip {

// One gzip member holding the data. The header carries no time stamp, no file name
// and the "unknown" system byte, so the same data always give the same bytes.
QByteArray compress(const QByteArray &data, int level = 9);

// The data of every member of a gzip stream, in order. A stream that is not gzip,
// is cut short or fails its check sum gives false and a reason in *error.
bool decompress(const QByteArray &stream, QByteArray *data, QString *error);

// The decompressed content of a gzip file; a failure raises TracedError naming the
// file.
QByteArray read_file(const QString &path);

// Writes the data gzip-compressed at level 9 through a temporary file renamed over
// the target; a failure raises TracedError naming the file.
void write_file(const QString &path, const QByteArray &data);

} // namespace tw_gzip
