/*
 * Compresses and decompresses gzip data through zlib, in memory or from a device. Compression
 * fills one growing buffer in a single call. Decompression goes through Reader, whose State feeds
 * 64 KiB pieces of input to inflate and steps from one gzip member to the next, while read counts
 * the output against the limit. The whole-stream functions all drain a Reader with read_all; those
 * given a path turn its reason into a TracedError that names the file. Once a Reader has failed it
 * stays failed.
 */
#include "core/tw_gzip.h"

#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QBuffer>
#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tw_gzip {

namespace {
// zlib counts in uInt; large inputs go through in slices of this size.
constexpr qsizetype slice = 1 << 30;
} // namespace

QByteArray compress(const QByteArray &data, int level)
{
    // Zeroed allocator fields select zlib's default allocator, and the zero avail_in makes the
    // loop below load the first slice.
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // 15 + 16: the largest window, with a gzip wrapper rather than a zlib one.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw TracedError(u"Cannot start gzip compression"_s, TracedError::Shown::AsErrorLine);
    // zlib keeps only a pointer to this header, so it must live until deflate has written it, and
    // it must be set before the first deflate call. The fixed time and system byte keep the output
    // reproducible.
    gz_header header;
    std::memset(&header, 0, sizeof header);
    header.time = 0;
    header.os = 255;
    deflateSetHeader(&zs, &header);

    QByteArray out;
    out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))) + 64);
    qsizetype consumed = 0;
    for (;;) {
        // consumed counts bytes handed to zlib, not bytes already compressed. An input of 2.5 GiB
        // goes in as slices of 1, 1 and 0.5 GiB; empty data loads nothing and goes straight to
        // Z_FINISH.
        if (zs.avail_in == 0 && consumed < data.size()) {
            const qsizetype chunk = std::min<qsizetype>(data.size() - consumed, slice);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        const qsizetype written = static_cast<qsizetype>(zs.total_out);
        if (written >= out.size())
            out.resize(out.size() * 2);
        // The output pointer is worked out again each round from total_out, because the resize
        // above may have moved the buffer.
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + written);
        zs.avail_out = static_cast<uInt>(std::min<qsizetype>(out.size() - written, slice));
        // Once the last slice is handed over this stays true, so Z_FINISH is repeated until
        // Z_STREAM_END, as zlib requires.
        const bool last = consumed >= data.size();
        const int rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means that no progress was possible this time; the next round supplies
        // more input or room.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            deflateEnd(&zs);
            throw TracedError(u"gzip compression failed"_s, TracedError::Shown::AsErrorLine);
        }
    }
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// The decompression state that survives between read calls: zlib's stream, the input piece it is
// working on and the position among the members.
struct Reader::State {
    explicit State(QIODevice &in, qsizetype max) : device(in), limit(max)
    {
        std::memset(&zs, 0, sizeof zs);
    }
    ~State()
    {
        // inflateEnd may only follow a successful inflateInit2, which inflating records.
        if (inflating)
            inflateEnd(&zs);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // Takes the next piece of the stream once zlib has used the last one.
    void refill()
    {
        // Unused input must stay where it is, since next_in points into the buffer that a new read
        // would overwrite.
        if (zs.avail_in > 0 || at_end)
            return;
        input.resize(1 << 16);
        const qint64 got = device.read(input.data(), input.size());
        // A read error ends the input just as the end of the data does; a member still open is
        // then reported as cut short.
        if (got <= 0) {
            at_end = true;
            input.clear();
        } else {
            input.resize(static_cast<qsizetype>(got));
        }
        zs.next_in = reinterpret_cast<Bytef *>(input.data());
        zs.avail_in = static_cast<uInt>(input.size());
    }

    // Moves to the next member: false at the end of the stream, which trailing
    // zero bytes end too.
    bool start_member(QString *error)
    {
        if (!started) {
            // The magic bytes may come in two pieces.
            while (zs.avail_in < 2 && !at_end) {
                // A lone first byte is copied out before refill overwrites the buffer, then put
                // back in front of the new piece. The pointers are set again because prepend may
                // move the data.
                const QByteArray head(reinterpret_cast<const char *>(zs.next_in),
                                      static_cast<qsizetype>(zs.avail_in));
                zs.avail_in = 0;
                refill();
                input.prepend(head);
                zs.next_in = reinterpret_cast<Bytef *>(input.data());
                zs.avail_in = static_cast<uInt>(input.size());
            }
            if (zs.avail_in < 2 || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b) {
                *error = u"not a gzip stream"_s;
                return false;
            }
        } else {
            // After the first member, zero bytes are skipped as padding, across pieces if need be.
            // Any other byte is taken as the start of a further member, whose header inflate
            // checks itself.
            for (;;) {
                refill();
                if (zs.avail_in == 0) {
                    finished = true;
                    return false;
                }
                if (*zs.next_in != 0)
                    break;
                ++zs.next_in;
                --zs.avail_in;
            }
        }
        // 15 + 16: the largest window, a gzip wrapper rather than a zlib one.
        const int rc = inflating ? inflateReset(&zs) : inflateInit2(&zs, 15 + 16);
        if (rc != Z_OK) {
            *error = u"cannot start gzip decompression"_s;
            return false;
        }
        inflating = true;
        started = true;
        in_member = true;
        return true;
    }

    QIODevice &device;
    qsizetype limit;
    z_stream zs;
    QByteArray input;
    bool inflating = false; // inflateInit2 done
    bool started = false;   // the first member has begun
    bool in_member = false;
    bool at_end = false; // the device has given all its bytes
    bool finished = false;
    bool failed = false;
    // Total output over all members and all read calls, which is what the limit applies to.
    qsizetype produced = 0;
};

Reader::Reader(QIODevice &device, qsizetype limit) : m_state(std::make_unique<State>(device, limit))
{}

Reader::~Reader() = default;

// Fills the buffer across member boundaries, so a count below size means that the stream has
// ended. After a failure, further calls return -1 and leave *error untouched.
qsizetype Reader::read(char *buffer, qsizetype size, QString *error)
{
    State &st = *m_state;
    if (st.failed)
        return -1;
    const auto fail = [&](const QString &reason) {
        st.failed = true;
        *error = reason;
        return qsizetype(-1);
    };
    qsizetype got = 0;
    while (got < size && !st.finished) {
        if (!st.in_member) {
            QString reason;
            if (!st.start_member(&reason)) {
                if (st.finished)
                    break;
                return fail(reason);
            }
        }
        st.refill();
        st.zs.next_out = reinterpret_cast<Bytef *>(buffer + got);
        st.zs.avail_out = static_cast<uInt>(std::min<qsizetype>(size - got, slice));
        const uInt room = st.zs.avail_out;
        const int rc = inflate(&st.zs, Z_NO_FLUSH);
        const qsizetype written = static_cast<qsizetype>(room - st.zs.avail_out);
        got += written;
        // zlib reports the end of a member only after its check sum and length have matched. The
        // loop then looks for another member to fill the remaining room.
        if (rc == Z_STREAM_END) {
            st.in_member = false;
            continue;
        }
        // A lack of progress is an error only when the device is exhausted and nothing came out;
        // otherwise the next round refills and goes on.
        if (rc == Z_BUF_ERROR && st.zs.avail_in == 0 && st.at_end && written == 0)
            return fail(u"the gzip stream is cut short"_s);
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return fail(st.zs.msg ? QString::fromUtf8(st.zs.msg) : u"corrupt gzip data"_s);
    }
    st.produced += got;
    // The test follows the decompression, so the excess is bounded by one call's buffer. With a
    // limit of 100, a total of 100 passes and 101 fails; a negative limit turns the test off.
    if (st.limit >= 0 && st.produced > st.limit) {
        m_too_large = true;
        // A limit of 5242880 is reported as "5 MB", one of 1500 as "1500 bytes".
        const bool whole_mb = st.limit % (1 << 20) == 0;
        return fail(u"it inflates to more than "_s %
                    (whole_mb ? QString::number(st.limit >> 20) % u" MB"_s
                              : QString::number(st.limit) % u" bytes"_s));
    }
    return got;
}

namespace {

// Reads the whole stream; false and a reason when it fails.
bool read_all(Reader &reader, QByteArray *data, QString *error)
{
    data->clear();
    constexpr qsizetype piece = 1 << 16;
    for (;;) {
        const qsizetype old = data->size();
        data->resize(old + piece);
        const qsizetype got = reader.read(data->data() + old, piece, error);
        // Trims the unused part of the piece; a result of -1 counts as 0, so the size never falls
        // below old.
        data->resize(old + std::max<qsizetype>(got, 0));
        if (got < 0) {
            // Partial data are dropped, so a caller sees the whole content or none.
            data->clear();
            return false;
        }
        if (got == 0)
            return true;
    }
}

QByteArray read_all_named(Reader &reader, const QString &path)
{
    QByteArray data;
    QString error;
    if (read_all(reader, &data, &error))
        return data;
    if (reader.too_large())
        throw TracedError(u"The gzip file '"_s % path % u"' is refused: "_s % error,
                          TracedError::Shown::AsErrorLine);
    throw TracedError(u"Broken gzip file '"_s % path % u"': "_s % error,
                      TracedError::Shown::AsErrorLine);
}

} // namespace

bool decompress(const QByteArray &stream, QByteArray *data, QString *error, qsizetype limit)
{
    QBuffer device;
    device.setData(stream);
    device.open(QIODevice::ReadOnly);
    // The reader holds a reference to the device, so it is declared after it and destroyed first.
    Reader reader(device, limit);
    return read_all(reader, data, error);
}

QByteArray decompress_file(const QByteArray &stream, const QString &path, qsizetype limit)
{
    QBuffer device;
    device.setData(stream);
    device.open(QIODevice::ReadOnly);
    Reader reader(device, limit);
    return read_all_named(reader, path);
}

QByteArray read_file(const QString &path, qsizetype limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TracedError(u"Cannot read gzip file '"_s % path % u"': "_s % file.errorString(),
                          TracedError::Shown::AsErrorLine);
    Reader reader(file, limit);
    return read_all_named(reader, path);
}

void write_file(const QString &path, const QByteArray &data)
{
    // Compression is complete before the save begins, so a failure in compress leaves the target
    // untouched; that error passes through without the path.
    if (const auto failed = tw_io::try_save_file(path, compress(data)))
        throw TracedError(u"Cannot write gzip file '"_s % path % u"': "_s % *failed,
                          TracedError::Shown::AsErrorLine);
}

} // namespace tw_gzip
