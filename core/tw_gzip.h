#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

// gzip streams (RFC 1952) in memory and on disk, through zlib.
namespace tw_gzip {

// No limit on the size of the decompressed data.
inline constexpr qsizetype unlimited = -1;

// One gzip member holding the data. The header carries no time stamp, no file name
// and the "unknown" system byte, so the same data always give the same bytes.
QByteArray compress(const QByteArray &data, int level = 9);

// The decompressed data of a gzip stream, piece by piece, so that a large stream
// never has to be held whole: every member of the stream in order, trailing zero
// bytes (padding some writers add) ending it.
class Reader {
public:
    // Reads the stream from the device, which must stay open while the reader is
    // used. Data beyond limit bytes are refused (unlimited: none).
    explicit Reader(QIODevice &device, qsizetype limit = unlimited);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Up to size bytes of data into the buffer: how many it gave, 0 at the end of
    // the stream, -1 when the stream is not gzip, is cut short, fails its check sum
    // or exceeds the limit, with a reason in *error.
    qsizetype read(char *buffer, qsizetype size, QString *error);
    // True when the last failure was the size limit.
    bool too_large() const { return m_too_large; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_too_large = false;
};

// The data of every member of a gzip stream, in order. A stream that is not gzip,
// is cut short, fails its check sum or exceeds the limit gives false and a reason
// in *error.
bool decompress(const QByteArray &stream, QByteArray *data, QString *error,
                qsizetype limit = unlimited);

// The data of a gzip stream read from the file at path; a failure raises
// TracedError naming the file, in the words of read_file.
QByteArray decompress_file(const QByteArray &stream, const QString &path,
                           qsizetype limit = unlimited);

// The decompressed content of a gzip file; a failure (the limit too) raises
// TracedError naming the file.
QByteArray read_file(const QString &path, qsizetype limit = unlimited);

// Writes the data gzip-compressed at level 9 through a temporary file renamed over
// the target; a failure raises TracedError naming the file.
void write_file(const QString &path, const QByteArray &data);

} // namespace tw_gzip
