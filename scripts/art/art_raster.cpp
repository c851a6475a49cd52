/*
 * Pixel and file helpers for making pictures: a repeatable random sequence, a blur, a reduction by
 * whole factors, and writers for PNG and ICO data. blur and downsample both average premultiplied
 * pixels, so that the colour of a transparent pixel carries no weight. ico_bytes builds the whole
 * icon file in memory through put16 and put32, and write_file can then store such a byte array.
 */
#include "scripts/art/art_raster.h"

#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <vector>

namespace art {

std::uint32_t Random::next()
{
    // Numerical Recipes' constants; the top bits are the better ones.
    m_state = m_state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods. Dropping eight of 32 leaves 24,
    // the range unit() divides by, so its result stays below 1; a draw of 8388608 gives 0.5.
    return m_state >> 8;
}

double Random::unit()
{
    return static_cast<double>(next()) / static_cast<double>(1u << 24);
}

namespace {

// One box pass along a line of `count` pixels that lie `step` apart.
void box_line(QRgb *first, int count, int step, int radius, std::vector<QRgb> &scratch)
{
    // The line is copied first because the results overwrite it while later windows still need the
    // old pixels. Indices past either end repeat the edge pixel, so count must be at least 1. With
    // radius 1 the values 90, 0, 0 start with the sum 90 + 90 + 0 = 180 and become 60, 30, 0.
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        scratch[static_cast<std::size_t>(i)] = first[i * step];
    const int window = 2 * radius + 1;
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](int index, int sign) {
        const QRgb p = scratch[static_cast<std::size_t>(std::clamp(index, 0, count - 1))];
        sum[0] += sign * qAlpha(p);
        sum[1] += sign * qRed(p);
        sum[2] += sign * qGreen(p);
        sum[3] += sign * qBlue(p);
    };
    for (int i = -radius; i <= radius; ++i)
        add(i, 1);
    for (int i = 0; i < count; ++i) {
        first[i * step] = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
        // Slides the window one pixel on, so the cost per pixel does not grow with the radius.
        add(i + radius + 1, 1);
        add(i - radius, -1);
    }
}

} // namespace

void blur(QImage &image, int radius)
{
    if (radius < 1)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    auto *bits = reinterpret_cast<QRgb *>(image.bits());
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    // Three box passes come close to a Gaussian.
    const int box = std::max(1, radius / 2);
    // One buffer serves all lines, which saves an allocation per call.
    std::vector<QRgb> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        // Rows, then columns: two line passes give the same spread as a square box. Down a column,
        // neighbouring pixels lie one stride apart.
        for (int y = 0; y < h; ++y)
            box_line(bits + y * stride, w, 1, box, scratch);
        for (int x = 0; x < w; ++x)
            box_line(bits + x, h, stride, box, scratch);
    }
}

QImage downsample(const QImage &image, int factor)
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Factor must be at least 1. Rows and columns that do not fill a block are dropped: width 10
    // with factor 4 gives 2, and the last two columns are ignored.
    QImage out(src.width() / factor, src.height() / factor, QImage::Format_ARGB32_Premultiplied);
    const int n = factor * factor;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < factor; ++dy) {
                const auto *row =
                    reinterpret_cast<const QRgb *>(src.constScanLine(y * factor + dy));
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb p = row[x * factor + dx];
                    sum[0] += qAlpha(p);
                    sum[1] += qRed(p);
                    sum[2] += qGreen(p);
                    sum[3] += qBlue(p);
                }
            }
            // Rounded, so that a block of one colour keeps exactly that colour.
            line[x] = qRgba((sum[1] + n / 2) / n, (sum[2] + n / 2) / n, (sum[3] + n / 2) / n,
                            (sum[0] + n / 2) / n);
        }
    }
    return out;
}

bool write_png(const QImage &image, const QString &path)
{
    // Works on a copy, so the caller's image keeps its text entries while the values are cleared
    // here.
    QImage plain = image;
    for (const QString &key : plain.textKeys())
        plain.setText(key, QString());
    QImageWriter writer(path, "png");
    return writer.write(plain);
}

namespace {

void put16(QByteArray &out, int v)
{
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

void put32(QByteArray &out, qint64 v)
{
    // Little-endian, low half first: 70000 is written as the bytes 70 11 01 00 in hexadecimal.
    // Bits above the 32nd are lost.
    put16(out, static_cast<int>(v & 0xffff));
    put16(out, static_cast<int>((v >> 16) & 0xffff));
}

} // namespace

QByteArray ico_bytes(const QImage &image)
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    const int w = src.width();
    const int h = src.height();
    // The mask has one bit per pixel and its rows are padded to whole 4-byte units: width 48 needs
    // 6 bytes and takes 8.
    const int mask_row = ((w + 31) / 32) * 4;
    const qint64 pixel_bytes = qint64(w) * h * 4;
    const qint64 mask_bytes = qint64(mask_row) * h;
    const qint64 image_bytes = 40 + pixel_bytes + mask_bytes;

    QByteArray out;
    // ICONDIR: reserved, type 1 (icon), one image.
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // ICONDIRENTRY: sizes of 256 are written as 0; ours are smaller.
    out.append(static_cast<char>(w & 0xff));
    out.append(static_cast<char>(h & 0xff));
    out.append('\0'); // no palette
    out.append('\0'); // reserved
    put16(out, 1);    // planes
    put16(out, 32);   // bits per pixel
    put32(out, image_bytes);
    // Offset of the image data: the 6-byte directory plus its one 16-byte entry.
    put32(out, 6 + 16);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    put32(out, 40);
    put32(out, w);
    put32(out, 2 * h);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // BI_RGB, uncompressed
    put32(out, pixel_bytes + mask_bytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // Colour rows bottom up, BGRA, alpha not premultiplied.
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(static_cast<char>(qBlue(line[x])));
            out.append(static_cast<char>(qGreen(line[x])));
            out.append(static_cast<char>(qRed(line[x])));
            out.append(static_cast<char>(qAlpha(line[x])));
        }
    }
    // Mask rows bottom up: a set bit is a fully transparent pixel.
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QByteArray row(mask_row, '\0');
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Partly
            // transparent pixels keep a clear bit.
            if (qAlpha(line[x]) == 0)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

bool write_file(const QByteArray &bytes, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure, but the truncated file stays behind.
    return f.write(bytes) == bytes.size();
}

} // namespace art
