#pragma once

// A whole gzip stream inflated with zlib itself rather than with the program's own
// reader, so that a test checks the program's gzip files independently. A test that
// includes this header links zlib (tests/CMakeLists.txt looks for its name).

#include <QByteArray>

#include <zlib.h>

namespace tw_test {

// Appends the data to `out`; false when the stream is not a complete gzip stream
// (truncated or corrupt).
inline bool gunzip(const QByteArray &in, QByteArray &out)
{
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        status = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
    }
    inflateEnd(&zs);
    return status == Z_STREAM_END;
}

} // namespace tw_test
