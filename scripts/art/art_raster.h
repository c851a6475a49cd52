#pragma once

// Small raster helpers shared by the drawings: a seeded random source that gives the
// same sequence on every machine, a blur for glows and shadows, and the two writers
// whose byte layout the resources fix.

#include <QImage>
#include <QString>

#include <cstdint>

namespace art {

// A linear congruential generator of our own: std::rand and the standard
// distributions differ between libraries, and the drawings must come out the same
// wherever they are re-drawn.
class Random {
public:
    explicit Random(std::uint32_t seed) : m_state(seed) {}
    std::uint32_t next();
    // A value in [0, 1).
    double unit();
    // A value in [lo, hi).
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint32_t m_state;
};

// A blur close to a Gaussian of the given radius (three box passes), on a
// premultiplied image, in place.
void blur(QImage &image, int radius);

// Shrinks a drawing made at a multiple of its size, averaging each block of pixels.
QImage downsample(const QImage &image, int factor);

// Writes an 8-bit PNG without text chunks; returns false when the file cannot be
// written.
bool write_png(const QImage &image, const QString &path);

// The icon as a Windows icon file: one 32-bit uncompressed bitmap with its 1-bit
// mask, so that old readers which do not know PNG-in-ICO still show it.
QByteArray ico_bytes(const QImage &image);
bool write_file(const QByteArray &bytes, const QString &path);

} // namespace art
