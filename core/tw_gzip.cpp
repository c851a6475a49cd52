#include "core/tw_gzip.h"

#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QFile>

#include <zlib.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace tw_gzip {

namespace {
// zlib counts in uInt; large inputs go through in slices of this size.
constexpr qsizetype slice = 1 << 30;
} // namespace

QByteArray compress(const QByteArray &data, int level)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // 15 + 16: the largest window, with a gzip wrapper rather than a zlib one.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw TracedError(u"Cannot start gzip compression"_s, TracedError::Shown::AsErrorLine);
    gz_header header;
    std::memset(&header, 0, sizeof header);
    header.time = 0;
    header.os = 255;
    deflateSetHeader(&zs, &header);

    QByteArray out;
    out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))) + 64);
    qsizetype consumed = 0;
    for (;;) {
        if (zs.avail_in == 0 && consumed < data.size()) {
            const qsizetype chunk = std::min<qsizetype>(data.size() - consumed, slice);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        const qsizetype written = static_cast<qsizetype>(zs.total_out);
        if (written >= out.size())
            out.resize(out.size() * 2);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + written);
        zs.avail_out = static_cast<uInt>(std::min<qsizetype>(out.size() - written, slice));
        const bool last = consumed >= data.size();
        const int rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            deflateEnd(&zs);
            throw TracedError(u"gzip compression failed"_s, TracedError::Shown::AsErrorLine);
        }
    }
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

bool decompress(const QByteArray &stream, QByteArray *data, QString *error)
{
    data->clear();
    if (stream.size() < 2 || static_cast<unsigned char>(stream[0]) != 0x1f ||
        static_cast<unsigned char>(stream[1]) != 0x8b) {
        *error = u"not a gzip stream"_s;
        return false;
    }
    qsizetype pos = 0;
    char buffer[1 << 16];
    // A gzip file may hold several members one after another; each is read in turn.
    while (pos < stream.size()) {
        z_stream zs;
        std::memset(&zs, 0, sizeof zs);
        if (inflateInit2(&zs, 15 + 16) != Z_OK) {
            *error = u"cannot start gzip decompression"_s;
            return false;
        }
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            if (zs.avail_in == 0) {
                const qsizetype chunk = std::min<qsizetype>(stream.size() - pos, slice);
                if (chunk == 0)
                    break;
                zs.next_in =
                    reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData() + pos));
                zs.avail_in = static_cast<uInt>(chunk);
                pos += chunk;
            }
            zs.next_out = reinterpret_cast<Bytef *>(buffer);
            zs.avail_out = sizeof buffer;
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                *error = zs.msg ? QString::fromUtf8(zs.msg) : u"corrupt gzip data"_s;
                inflateEnd(&zs);
                return false;
            }
            data->append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
        }
        // Whatever the member did not use belongs to the next one.
        pos -= zs.avail_in;
        inflateEnd(&zs);
        if (rc != Z_STREAM_END) {
            *error = u"the gzip stream is cut short"_s;
            return false;
        }
        // Trailing zero bytes (padding some writers add) end the stream.
        while (pos < stream.size() && stream[pos] == '\0')
            ++pos;
    }
    return true;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TracedError(u"Cannot read gzip file '"_s % path % u"': "_s % file.errorString(),
                          TracedError::Shown::AsErrorLine);
    QByteArray data;
    QString error;
    if (!decompress(file.readAll(), &data, &error))
        throw TracedError(u"Broken gzip file '"_s % path % u"': "_s % error,
                          TracedError::Shown::AsErrorLine);
    return data;
}

void write_file(const QString &path, const QByteArray &data)
{
    if (const auto failed = tw_io::try_save_file(path, compress(data)))
        throw TracedError(u"Cannot write gzip file '"_s % path % u"': "_s % *failed,
                          TracedError::Shown::AsErrorLine);
}

} // namespace tw_gzip
