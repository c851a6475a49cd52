#include "scripts/art/art_saxophone.h"

#include "scripts/art/art_raster.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace art {

namespace {

// Drawn eight times larger and averaged down, so that the keys, a pixel or two at the
// icon's size, keep their shape.
constexpr int kScale = 8;
constexpr int kWidth = 54;
constexpr int kHeight = 64;

QColor mix(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Lacquered brass from its shadow to its shine.
QColor gold(double t)
{
    static const QColor stops[] = {QColor(0x4a, 0x2c, 0x06), QColor(0x9a, 0x66, 0x10),
                                   QColor(0xd4, 0x9a, 0x22), QColor(0xf2, 0xc8, 0x4c),
                                   QColor(0xff, 0xf0, 0xb0)};
    t = std::clamp(t, 0.0, 1.0) * 4.0;
    const int i = std::min(3, static_cast<int>(t));
    return mix(stops[i], stops[i + 1], t - i);
}

const QColor kEdge(0x2e, 0x1a, 0x02);

struct Sample {
    QPointF at;
    QPointF normal; // unit, to the left of the direction of travel
    double width;
    double shine; // where across the tube (-1..1 along the normal) the light falls
};

// The tube from the neck's cork to the bell's rim, sampled along its length, with the
// width the instrument has at each point.
std::vector<Sample> tube_samples(const QPainterPath &path,
                                 const std::function<double(double)> &width, int count)
{
    const QPointF light(-0.6, -0.8); // toward the light, upper left
    std::vector<Sample> out;
    for (int i = 0; i <= count; ++i) {
        const double u = static_cast<double>(i) / count;
        const double angle = path.angleAtPercent(u) * M_PI / 180.0;
        // Qt's angles run counter-clockwise with y up; screen y runs down.
        const QPointF dir(std::cos(angle), -std::sin(angle));
        const QPointF normal(-dir.y(), dir.x());
        const double facing = normal.x() * light.x() + normal.y() * light.y();
        out.push_back({path.pointAtPercent(u), normal, width(u), 0.55 * facing});
    }
    return out;
}

// The band of the tube between two positions across it (-1..1), as one outline.
QPolygonF band(const std::vector<Sample> &s, const std::function<double(const Sample &)> &lo,
               const std::function<double(const Sample &)> &hi)
{
    QPolygonF poly;
    for (const Sample &x : s)
        poly << x.at + x.normal * (hi(x) * x.width / 2);
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        poly << it->at + it->normal * (lo(*it) * it->width / 2);
    return poly;
}

// A polished tube: a dark rim, then bands narrowing toward the shine, each lighter.
void draw_tube(QPainter &p, const std::vector<Sample> &s, double base = 0.0, double top = 1.0)
{
    p.setPen(QPen(kEdge, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(gold(base));
    p.drawPolygon(band(
        s, [](const Sample &) { return -1.0; }, [](const Sample &) { return 1.0; }));
    p.setPen(Qt::NoPen);
    const int steps = 14;
    for (int k = 1; k <= steps; ++k) {
        const double f = static_cast<double>(k) / (steps + 1);
        p.setBrush(gold(base + (top - base) * std::pow(f, 0.8)));
        p.drawPolygon(band(
            s, [f](const Sample &x) { return -1.0 + (x.shine + 1.0) * f; },
            [f](const Sample &x) { return 1.0 - (1.0 - x.shine) * f; }));
    }
}

// A key cup seen from above: a dark ring, a lighter pad cover and a glint.
void key_cup(QPainter &p, const QPointF &c, double r)
{
    p.setPen(QPen(kEdge, 0.35));
    p.setBrush(gold(0.3));
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(gold(0.75));
    p.drawEllipse(c + QPointF(-0.15 * r, -0.15 * r), r * 0.68, r * 0.68);
    p.setBrush(gold(1.0));
    p.drawEllipse(c + QPointF(-0.35 * r, -0.35 * r), r * 0.25, r * 0.25);
}

QPointF on_tube(const std::vector<Sample> &s, double u, double across)
{
    const Sample &x = s[static_cast<std::size_t>(std::lround(u * (s.size() - 1)))];
    return x.at + x.normal * (across * x.width / 2);
}

} // namespace

QImage saxophone_icon()
{
    QImage big(kWidth * kScale, kHeight * kScale, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);

    // The neck leaves the mouthpiece at the upper left, bends down into the body; the
    // body runs down to the bow, and the bell rises out of it at the lower right.
    QPainterPath neck;
    neck.moveTo(12.2, 9.6);
    neck.cubicTo(16.5, 11.6, 21.8, 11.0, 24.6, 17.0);
    QPainterPath body;
    body.moveTo(24.6, 17.0);
    body.cubicTo(25.4, 26.0, 23.6, 38.0, 22.0, 47.0);
    QPainterPath bow;
    bow.moveTo(22.0, 47.0);
    bow.cubicTo(20.8, 55.0, 25.0, 60.0, 31.0, 59.6);
    bow.cubicTo(35.6, 59.3, 38.6, 56.2, 39.6, 52.0);
    QPainterPath bell;
    bell.moveTo(39.6, 52.0);
    bell.cubicTo(40.3, 48.4, 42.0, 46.2, 45.0, 44.6);

    const double ln = neck.length(), lb = body.length(), lw = bow.length(), ll = bell.length();
    const double total = ln + lb + lw + ll;
    const double e1 = ln / total, e2 = (ln + lb) / total, e3 = (ln + lb + lw) / total;
    QPainterPath tube = neck;
    tube.connectPath(body);
    tube.connectPath(bow);
    tube.connectPath(bell);
    const double mouth = 19.0;
    auto width = [=](double u) {
        if (u < e1)
            return 2.7 + 1.0 * u / e1;
        if (u < e2)
            return 4.4 + 4.0 * (u - e1) / (e2 - e1);
        if (u < e3)
            return 8.4 + 1.2 * (u - e2) / (e3 - e2);
        const double s = (u - e3) / (1.0 - e3);
        return 9.6 + (mouth - 9.6) * std::pow(s, 2.2);
    };
    const std::vector<Sample> s = tube_samples(tube, width, 600);

    // Mouthpiece: brass up to the ligature, then the dark beak and reed at the tip.
    {
        QPainterPath mp;
        mp.moveTo(12.6, 8.3);
        mp.lineTo(6.2, 3.6);
        mp.cubicTo(4.6, 2.6, 3.2, 3.6, 3.6, 5.0);
        mp.lineTo(11.6, 11.0);
        mp.closeSubpath();
        p.setPen(QPen(kEdge, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(gold(0.55));
        p.drawPath(mp);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1c, 0x16, 0x12));
        p.save();
        p.setClipPath(mp);
        p.drawPolygon(QPolygonF({{9.0, 2.0}, {1.0, 2.0}, {1.0, 12.0}, {6.0, 10.0}}));
        p.restore();
        p.setBrush(QColor(0x55, 0x4c, 0x44));
        p.drawPolygon(QPolygonF({{6.0, 3.9}, {4.6, 3.3}, {4.2, 3.8}, {5.6, 4.6}}));
        // Ligature band
        p.setPen(QPen(gold(0.9), 0.9));
        p.drawLine(QPointF(9.4, 5.6), QPointF(8.2, 7.7));
    }

    draw_tube(p, s, 0.05, 1.0);

    // The bell's rim and the shadowed inside of its throat.
    {
        const Sample &end = s.back();
        const double a = end.width / 2;
        const double b = a * 0.42;
        p.save();
        p.translate(end.at);
        p.rotate(std::atan2(end.normal.y(), end.normal.x()) * 180.0 / M_PI);
        p.setPen(QPen(kEdge, 0.8));
        p.setBrush(gold(0.85));
        p.drawEllipse(QPointF(0, 0), a + 0.4, b + 0.8);
        p.setPen(Qt::NoPen);
        QRadialGradient throat(QPointF(0.3 * a, 0.2 * b), a);
        throat.setColorAt(0.0, QColor(0x3a, 0x22, 0x05));
        throat.setColorAt(1.0, QColor(0x9a, 0x66, 0x10));
        p.setBrush(throat);
        p.drawEllipse(QPointF(0.0, 0.25), a - 1.2, b - 0.5);
        p.restore();
    }

    // Joint ring where the neck meets the body, and the body's bottom guard.
    p.setPen(QPen(kEdge, 0.5));
    p.setBrush(gold(0.7));
    {
        const QPointF a = on_tube(s, e1 + 0.004, 1.15), b = on_tube(s, e1 + 0.004, -1.15);
        const QPointF c = on_tube(s, e1 + 0.02, -1.15), d = on_tube(s, e1 + 0.02, 1.15);
        p.drawPolygon(QPolygonF({a, b, c, d}));
    }

    // Key rods along the body's front, then the cups on them.
    p.setPen(QPen(gold(0.85), 0.55, Qt::SolidLine, Qt::RoundCap));
    {
        QPolygonF rod;
        for (double u = e1 + 0.03; u < e2 + 0.05; u += 0.01)
            rod << on_tube(s, u, -0.78);
        p.drawPolyline(rod);
    }
    for (int i = 0; i < 6; ++i) {
        const double u = e1 + 0.05 + (e2 - e1) * (0.08 + 0.15 * i);
        const double r = 1.25 + 0.16 * i;
        key_cup(p, on_tube(s, u, -0.22), r);
    }
    // Two large cups on the bow and one on the bell.
    key_cup(p, on_tube(s, e2 + 0.06, -0.25), 2.1);
    key_cup(p, on_tube(s, e3 - 0.02, 0.1), 2.2);
    key_cup(p, on_tube(s, e3 + 0.05, 0.05), 2.0);
    // Octave key lever on top of the neck.
    p.setPen(QPen(gold(0.8), 0.7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(on_tube(s, e1 * 0.45, 1.1), on_tube(s, e1 * 0.95, 1.6));
    // Palm keys at the top of the body.
    key_cup(p, on_tube(s, e1 + 0.03, -1.25), 1.1);
    p.end();

    QImage out = downsample(big, kScale).convertToFormat(QImage::Format_ARGB32);
    // Pixels the drawing barely touched become fully transparent, so the ground around
    // the instrument is clean in both icon files.
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (qAlpha(line[x]) < 4)
                line[x] = 0;
        }
    }
    return out;
}

} // namespace art
