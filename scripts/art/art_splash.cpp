/*
 * Paints the start-up picture, a small jazz stage, in code and hands it back as a 640 by 427
 * image. splash_picture runs the whole job: it paints the wall and floor in plain colours, paints
 * the light falling on them in a second layer and multiplies the two, then lays the sign, beams,
 * lamps, furniture, curtains and final shading on top in that order. Positions are given in
 * finished pixels, and begin() doubles them for the larger canvas. One Random is passed through
 * bricks, floor and final grain, so an extra draw in an early step changes all the later ones.
 * Helpers that take a QImage open their own painter on it, so the caller's painter on that image
 * must be ended first.
 */
#include "scripts/art/art_splash.h"

#include "scripts/art/art_raster.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// Drawn at twice the size and averaged down: the thin chair bows and the neon tubes
// stay smooth without the renderer's edge antialiasing alone.
constexpr int kScale = 2;
constexpr int kW = 640;
constexpr int kH = 427;
// The height where the wall ends and the boards begin. Bricks, boards, floor light, its clip and
// the skirting all start from it, but the curtain hem (318) and the furniture's feet are written
// as plain numbers and would not follow a change.
constexpr double kFloorTop = 300.0;
constexpr double kSignX = 338.0;
constexpr double kSignY = 92.0;
// The x of each ceiling lamp, shared by the wall light, the floor light, the lamp bodies and the
// beams, so that a lamp and its light stay together. The outer two have their midpoint at 340, the
// number from which floor light and beams lean outward.
const double kLamps[] = {228.0, 300.0, 376.0, 452.0};

// Each layer has the full doubled size, 1280 by 854, so layers can be laid over each other pixel
// for pixel. The fill is needed because a new QImage holds undefined pixels.
QImage layer()
{
    QImage img(kW * kScale, kH * kScale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// QPainter::begin resets the painter's state, so one painter can be used for several images in
// turn, as long as end() comes between them. Blurs work on the raw doubled pixels, outside this
// scale, which is why their radii are multiplied by kScale by hand.
void begin(QPainter &p, QImage &img)
{
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
}

// Hue is in degrees and may be negative down to -360: -10 gives fmod(350, 360) / 360, about 0.97.
// The other values are clamped because fromHsvF takes numbers from 0 to 1.
QColor hsv(double h, double s, double v, double a = 1.0)
{
    return QColor::fromHsvF(static_cast<float>(std::fmod(h + 360.0, 360.0) / 360.0),
                            static_cast<float>(std::clamp(s, 0.0, 1.0)),
                            static_cast<float>(std::clamp(v, 0.0, 1.0)),
                            static_cast<float>(std::clamp(a, 0.0, 1.0)));
}

// The gradient is built on a unit circle at the origin and stretched by the painter, which makes
// one round gradient serve for an ellipse of rx by ry. The middle stop, 35 percent of the alpha at
// 45 percent of the radius, gives a bright centre with a long soft tail. How the glow mixes is
// left to the caller's composition mode.
void add_glow(QPainter &p, const QPointF &c, double rx, double ry, const QColor &colour)
{
    QRadialGradient g(QPointF(0, 0), 1.0);
    g.setColorAt(0.0, colour);
    QColor mid = colour;
    mid.setAlphaF(colour.alphaF() * 0.35f);
    g.setColorAt(0.45, mid);
    g.setColorAt(1.0, Qt::transparent);
    p.save();
    p.translate(c);
    p.scale(rx, ry);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 1.0, 1.0);
    p.restore();
}

// ---- the back wall -------------------------------------------------------------

void draw_bricks(QPainter &p, Random &rnd)
{
    // The mortar is painted first and shows through the 1.6 pixel gaps left between the bricks.
    p.fillRect(QRectF(0, 0, kW, kFloorTop), QColor(0x2e, 0x26, 0x22)); // mortar
    const double bh = 10.0, bw = 26.0, gap = 1.6;
    int row = 0;
    // Rows start at 12, just under the dark strip that draw_ceiling paints. The last one starts at
    // 292 and runs to 302, two pixels into the floor, so draw_floor has to come afterwards to
    // cover the overlap.
    for (double y = 12.0; y < kFloorTop; y += bh, ++row) {
        const double shift = (row % 2) ? bw / 2 : 0.0;
        // Starting one brick to the left keeps the edge covered in shifted rows too: an odd row
        // begins at -26 + 13 = -13.
        for (double x = -bw + shift; x < kW; x += bw) {
            // About one brick in eight is burnt darker, to 70 percent of its value.
            const double v = rnd.range(0.40, 0.60) * (rnd.unit() < 0.12 ? 0.7 : 1.0);
            const QColor c = hsv(rnd.range(6, 20), rnd.range(0.55, 0.72), v);
            QLinearGradient g(0, y, 0, y + bh);
            g.setColorAt(0.0, c.lighter(112));
            g.setColorAt(1.0, c.darker(125));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(QRectF(x + gap / 2, y + gap / 2, bw - gap, bh - gap), 1.2, 1.2);
        }
    }
}

// Light falling on the wall, as colours the bricks are multiplied with.
void draw_wall_light(QPainter &p)
{
    // This opaque base is the light in the darkest places. It has to cover the whole layer: under
    // Multiply a transparent pixel would leave the bricks at full colour, as if brightly lit. With
    // it, a brick's red of 0.5 still comes out at 0.5 * 0.12 = 0.06.
    p.fillRect(QRectF(0, 0, kW, kH), QColor::fromRgbF(0.12f, 0.1f, 0.13f));
    // Plus adds the lamps to each other and to the base, and stops at full white where the sum
    // exceeds 1.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (double lx : kLamps) {
        add_glow(p, QPointF(lx, 170), 48, 170, QColor::fromRgbF(0.55f, 0.42f, 0.28f, 1.0f));
        add_glow(p, QPointF(lx, 260), 60, 60, QColor::fromRgbF(0.25f, 0.18f, 0.12f, 1.0f));
    }
    // The sign throws orange and blue onto the bricks around it.
    add_glow(p, QPointF(kSignX, kSignY), 190, 110, QColor::fromRgbF(0.75f, 0.34f, 0.10f, 1.0f));
    // The blue glow is smaller than the orange one, so it colours the bricks near the sign and
    // leaves orange toward the rim.
    add_glow(p, QPointF(kSignX, kSignY), 150, 70, QColor::fromRgbF(0.10f, 0.20f, 0.55f, 1.0f));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- the floor -----------------------------------------------------------------

void draw_floor(QPainter &p, Random &rnd)
{
    // Every point on the boards is found by scaling its distance from this point. A line that
    // crosses the front edge at x passes height y at vp.x + (x - vp.x) * f, with f = (y - vp.y) /
    // (front - vp.y). The front edge lies four pixels below the picture, so the boards' lower
    // outline is not seen.
    const QPointF vp(320, 150); // where the boards run to
    const double front = kH + 4;
    // The same factor at the back edge: 150 / 281, about 0.53. This is why the loop runs 400
    // pixels past both sides: a board starting at x = 0 in front meets the wall at about 149, and
    // without the extra boards the back corners would stay bare.
    const double k = (kFloorTop - vp.y()) / (front - vp.y());
    // Boards: quadrilaterals between lines from the vanishing point.
    for (double x = -400; x < kW + 400; x += 38) {
        const double x0b = vp.x() + (x - vp.x()) * k;
        const double x1b = vp.x() + (x + 38 - vp.x()) * k;
        const QColor c = hsv(rnd.range(20, 30), rnd.range(0.55, 0.7), rnd.range(0.26, 0.36));
        QPolygonF board({{x0b, kFloorTop}, {x1b, kFloorTop}, {x + 38, front}, {x, front}});
        p.setPen(QPen(QColor(0x10, 0x0a, 0x06), 0.8));
        p.setBrush(c);
        p.drawPolygon(board);
        // A few board ends, thin dark lines across.
        for (int j = 0; j < 3; ++j) {
            const double t = rnd.unit();
            // Squaring t crowds the board ends toward the wall, as distance does: t = 0.5 lands at
            // 300 + 131 * 0.25, about 333, rather than halfway down at 365.
            const double y = kFloorTop + (front - kFloorTop) * t * t;
            const double f = (y - vp.y()) / (front - vp.y());
            p.drawLine(QPointF(vp.x() + (x - vp.x()) * f, y),
                       QPointF(vp.x() + (x + 38 - vp.x()) * f, y));
        }
    }
    // Wood grain: faint streaks along the boards.
    for (int i = 0; i < 220; ++i) {
        const double xf = rnd.range(-300, kW + 300);
        // t0 stays below 0.8 and the length below 0.2, so a streak ends before the front edge.
        const double t0 = rnd.unit() * 0.8, t1 = t0 + rnd.range(0.05, 0.2);
        auto at = [&](double t) {
            const double y = kFloorTop + (front - kFloorTop) * t;
            const double f = (y - vp.y()) / (front - vp.y());
            return QPointF(vp.x() + (xf - vp.x()) * f, y);
        };
        p.setPen(QPen(QColor(0, 0, 0, 60), 0.6));
        p.drawLine(at(t0), at(t1));
    }
}

void draw_floor_light(QPainter &p)
{
    // Painted in the normal mode on purpose: it replaces the wall's light below the floor line,
    // where the lamps' wall glows reach down to 340, before the floor's own light is added. The
    // caller sets a clip at the floor line, because the sign's reflection reaches up to 296.
    p.fillRect(QRectF(0, kFloorTop, kW, kH - kFloorTop), QColor::fromRgbF(0.2f, 0.17f, 0.19f));
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (double lx : kLamps)
        add_glow(p, QPointF(lx + (lx - 340) * 0.25, 326), 80, 26,
                 QColor::fromRgbF(0.55f, 0.42f, 0.28f, 1.0f));
    // The sign mirrored faintly in the polished boards.
    add_glow(p, QPointF(kSignX, 312), 120, 16, QColor::fromRgbF(0.45f, 0.2f, 0.06f, 1.0f));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- curtains ------------------------------------------------------------------

void draw_curtain(QPainter &p, double x0, double x1, bool left)
{
    // The folds are a horizontal gradient and not separate shapes. Its stops follow a cosine,
    // eight to a fold, since colours between stops run in straight lines and fewer stops would
    // flatten the curve.
    QLinearGradient g(x0, 0, x1, 0);
    const int folds = 7;
    for (int i = 0; i <= folds * 8; ++i) {
        const double t = static_cast<double>(i) / (folds * 8);
        const double crest = 0.5 + 0.5 * std::cos(t * folds * 2 * M_PI);
        // Darker toward the picture's edge, lit a little toward the stage.
        const double toward_stage = left ? t : 1.0 - t;
        // The power narrows the lit crests and widens the dark valleys. Next to the stage a crest
        // reaches 0.07 + 0.32 = 0.39, and at the picture's edge half of that.
        const double v = (0.07 + 0.32 * std::pow(crest, 1.6)) * (0.5 + 0.5 * toward_stage);
        g.setColorAt(t, hsv(355, 0.92, v));
    }
    QPainterPath shape;
    const double inner = left ? x1 : x0;
    const double outer = left ? x0 : x1;
    shape.moveTo(outer, 0);
    shape.lineTo(inner, 0);
    // The inside edge hangs in a slight curve and the hem spreads on the boards.
    const double bulge = left ? -6.0 : 6.0;
    // bulge changes sign with the side, so both curtains mirror each other from one set of
    // numbers. The hem at 318 lies below the wall's foot at 300, which puts the cloth in front of
    // the boards.
    shape.cubicTo(inner + bulge, 120, inner - bulge * 0.5, 230, inner + bulge * 1.2, 318);
    shape.lineTo(outer, 318);
    shape.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shape);
    // Shade under the top and along the floor.
    QLinearGradient top(0, 0, 0, 60);
    top.setColorAt(0.0, QColor(0, 0, 0, 170));
    top.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(top);
    p.drawPath(shape);
}

// ---- ceiling lamps -------------------------------------------------------------

void draw_ceiling(QPainter &p)
{
    // Fills exactly the 12 pixels that draw_bricks leaves free above its first row.
    p.fillRect(QRectF(0, 0, kW, 12), QColor(0x07, 0x06, 0x08));
    p.fillRect(QRectF(150, 4, 380, 3), QColor(0x1e, 0x1d, 0x22)); // the lighting bar
    for (double lx : kLamps) {
        p.save();
        // Inside the loop, y counts from 6. The lamp's mouth at 13 therefore lies at 19 in the
        // picture, the height where draw_light_cones starts its beams; the two must be changed
        // together.
        p.translate(lx, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x24, 0x23, 0x28));
        p.drawRect(QRectF(-1.2, 0, 2.4, 4));
        QPainterPath can;
        can.moveTo(-5, 3);
        can.lineTo(5, 3);
        can.lineTo(6.5, 13);
        can.lineTo(-6.5, 13);
        can.closeSubpath();
        QLinearGradient g(-6, 0, 6, 0);
        g.setColorAt(0.0, QColor(0x14, 0x14, 0x18));
        g.setColorAt(0.35, QColor(0x3a, 0x3a, 0x42));
        g.setColorAt(1.0, QColor(0x10, 0x10, 0x12));
        p.setBrush(g);
        p.drawPath(can);
        p.setBrush(QColor(0xc8, 0xa8, 0x78));
        p.drawEllipse(QPointF(0, 13), 5.6, 1.6);
        p.restore();
    }
}

void draw_light_cones(QPainter &p)
{
    // In Plus mode a colour is an amount of light and black adds nothing, so the beams brighten
    // what is behind them without hiding it, and crossing beams add up.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (double lx : kLamps) {
        // The same lean as in draw_floor_light, so each beam lands on its pool. The lamp at 228
        // gives -28: its beam ends between 154 and 246, centred on the pool at 200.
        const double spread = (lx - 340) * 0.25;
        QPolygonF cone(
            {{lx - 5, 19}, {lx + 5, 19}, {lx + spread + 46, 330}, {lx + spread - 46, 330}});
        QLinearGradient g(0, 19, 0, 330);
        g.setColorAt(0.0, QColor::fromRgbF(0.30f, 0.24f, 0.16f, 1.0f));
        g.setColorAt(0.25, QColor::fromRgbF(0.07f, 0.055f, 0.04f, 1.0f));
        // The beam has nearly faded at its lower end, so its straight bottom edge does not show as
        // a line on the floor.
        g.setColorAt(1.0, QColor::fromRgbF(0.01f, 0.008f, 0.006f, 1.0f));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPolygon(cone);
        add_glow(p, QPointF(lx, 20), 14, 8, QColor::fromRgbF(0.5f, 0.4f, 0.28f, 1.0f));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- the neon sign -------------------------------------------------------------

// Single-stroke letters, as neon tubes are bent: x-height 18, capitals 26, baseline 0.
double glyph(QPainterPath &path, QChar ch, double x)
{
    const double X = 18, C = 26;
    switch (ch.unicode()) {
    case 'T':
        path.moveTo(x, -C);
        path.lineTo(x + 16, -C);
        path.moveTo(x + 8, -C);
        path.lineTo(x + 8, 0);
        return 16;
    case 'a':
        path.moveTo(x + 13, -X * 0.5);
        path.cubicTo(x + 13, -X * 1.05, x, -X * 1.05, x, -X * 0.5);
        path.cubicTo(x, X * 0.05, x + 13, X * 0.05, x + 13, -X * 0.5);
        path.moveTo(x + 13, -X);
        path.lineTo(x + 13, 0);
        return 13;
    case 'r':
        path.moveTo(x, -X);
        path.lineTo(x, 0);
        path.moveTo(x, -X * 0.55);
        path.cubicTo(x + 1.5, -X * 0.95, x + 6, -X * 1.05, x + 9, -X * 0.85);
        return 9;
    case 'n':
        path.moveTo(x, -X);
        path.lineTo(x, 0);
        path.moveTo(x, -X * 0.6);
        path.cubicTo(x + 1, -X * 1.04, x + 12, -X * 1.1, x + 12, -X * 0.55);
        path.lineTo(x + 12, 0);
        return 12;
    case 'w':
        path.moveTo(x, -X);
        path.lineTo(x + 4.5, 0);
        path.lineTo(x + 9, -X * 0.7);
        path.lineTo(x + 13.5, 0);
        path.lineTo(x + 18, -X);
        return 18;
    case 'i':
        path.moveTo(x, -X);
        path.lineTo(x, 0);
        // A very short stroke: the round caps of draw_neon's pens turn it into a dot.
        path.moveTo(x, -X - 6);
        path.lineTo(x, -X - 4.8);
        // The letter is a single upright, so it has no width of its own and the spacing alone
        // parts it from its neighbours.
        return 0;
    case 'c':
        // Qt measures arc angles counter-clockwise from three o'clock. The arc runs from 40 to 320
        // degrees and leaves 80 degrees open on the right. Without arcMoveTo, arcTo would draw a
        // line from the end of the previous letter.
        path.arcMoveTo(QRectF(x, -X, 13, X), 40);
        path.arcTo(QRectF(x, -X, 13, X), 40, 280);
        return 12;
    case 'k':
        path.moveTo(x, -C);
        path.lineTo(x, 0);
        path.moveTo(x + 11, -X);
        path.lineTo(x + 0.5, -X * 0.38);
        // The leg starts on the arm: at x + 3.8 the arm is at about -10.4, and so is this point.
        path.moveTo(x + 3.8, -X * 0.58);
        path.lineTo(x + 12, 0);
        return 12;
    case '-':
        path.moveTo(x, -X * 0.5);
        path.lineTo(x + 9, -X * 0.5);
        return 9;
    case 'Q':
        path.addEllipse(QRectF(x, -C, 22, C));
        path.moveTo(x + 13, -C * 0.28);
        path.lineTo(x + 23, 3);
        return 22;
    case 't':
        path.moveTo(x + 3, -C * 0.92);
        path.lineTo(x + 3, -3.5);
        path.cubicTo(x + 3, -0.5, x + 5.5, 0.3, x + 8.5, -1.2);
        path.moveTo(x - 1, -X);
        path.lineTo(x + 8, -X);
        return 8.5;
    default:
        return 8;
    }
}

// The sign's text laid out at the origin, then centred on the sign.
QPainterPath sign_text(QRectF *bounds)
{
    // The gap after each letter, including the last, which is why one gap is taken off again
    // below. The eleven characters give widths of 131.5 plus gaps of 60.5, so x ends at 192 and
    // the text is 186.5 wide.
    const double spacing = 5.5;
    QPainterPath raw;
    double x = 0;
    for (QChar ch : QStringLiteral("Tarnwick-Qt"))
        x += glyph(raw, ch, x) + spacing;
    const double width = x - spacing;
    const double left = kSignX - width / 2;
    // Thirteen is half the capitals' height, so the letters stand from 79 to 105, centred on 92.
    const double baseline = kSignY + 13;
    *bounds = QRectF(left, baseline - 26, width, 26);
    // The bounds come from the letters' nominal widths and capital height, not from the strokes; a
    // tail that dips below the baseline lies outside them. draw_sign leaves room for this with its
    // margins.
    return raw.translated(left, baseline);
}

// A neon tube: its wide haze, a tighter glow, the glass, and the hot core.
void draw_neon(QImage &scene, const QPainterPath &path, const QColor &tube, const QColor &core)
{
    const Qt::PenCapStyle cap = Qt::RoundCap;
    // Each glow is drawn and blurred on a layer of its own, so the blur does not touch the scene,
    // and then added as light. The painter on the scene is not scaled here, because the layer
    // already has the scene's size in pixels. It closes when the lambda returns, before begin()
    // opens the next one.
    auto glow = [&](double width, double alpha, int blur_radius) {
        QImage g = layer();
        QPainter p;
        begin(p, g);
        QColor c = tube;
        c.setAlphaF(static_cast<float>(alpha));
        p.setPen(QPen(c, width, Qt::SolidLine, cap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // The painter must let go of the layer before blur changes its pixels directly.
        p.end();
        blur(g, blur_radius * kScale);
        QPainter s(&scene);
        s.setCompositionMode(QPainter::CompositionMode_Plus);
        s.drawImage(0, 0, g);
    };
    glow(16, 0.22, 14);
    glow(6, 0.55, 4);
    // The glass and the narrower core are painted normally and last, so they stay crisp over their
    // own haze.
    QPainter p;
    begin(p, scene);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tube, 3.0, Qt::SolidLine, cap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(core, 1.3, Qt::SolidLine, cap, Qt::RoundJoin));
    p.drawPath(path);
    p.end();
}

void draw_sign(QImage &scene)
{
    QRectF text_box;
    const QPainterPath text = sign_text(&text_box);
    QPainterPath frame;
    frame.addRoundedRect(text_box.adjusted(-22, -14, 22, 16), 10, 10);
    // The backing board the tubes are fixed to, barely lit.
    {
        // This painter has its own block and is ended inside it, because draw_neon opens painters
        // on the same scene. The board reaches 6 pixels beyond the frame tube on every side.
        QPainter p;
        begin(p, scene);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(8, 6, 10, 150));
        p.drawRoundedRect(text_box.adjusted(-28, -20, 28, 22), 12, 12);
        p.end();
    }
    // The frame comes first; the text's glow is added afterwards and also tints the finished frame
    // a little.
    draw_neon(scene, frame, QColor(0x2a, 0x6c, 0xff), QColor(0xb8, 0xd4, 0xff));
    draw_neon(scene, text, QColor(0xff, 0x7a, 0x18), QColor(0xff, 0xe0, 0xa8));
}

// ---- the furniture -------------------------------------------------------------

void shadow(QImage &scene, const QPointF &c, double rx, double ry, double alpha)
{
    QImage s = layer();
    QPainter p;
    begin(p, s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, static_cast<int>(255 * alpha)));
    p.drawEllipse(c, rx, ry);
    p.end();
    blur(s, 6 * kScale);
    QPainter d(&scene);
    d.drawImage(0, 0, s);
}

const QColor kLacquer(0x09, 0x09, 0x0b);
const QColor kRim(0x4a, 0x4c, 0x58); // spotlight caught on black lacquer

// Built from back to front: each later shape hides the rough ends of earlier ones. The legs start
// at 290 and the lid ends at 260, both hidden or met by the case, which spans 260 to 291. The
// coordinates are the piano's own; splash_picture shifts the whole by -14.
void draw_piano(QPainter &p)
{
    const QColor brass(0x8a, 0x6a, 0x30);
    // Legs first, the rear one in the dark behind the others.
    auto leg = [&](double x, double top, double bottom, double w, const QColor &c) {
        QPolygonF poly(
            {{x - w / 2, top}, {x + w / 2, top}, {x + w * 0.32, bottom}, {x - w * 0.32, bottom}});
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(poly);
        p.setPen(QPen(QColor(0x2a, 0x2b, 0x32), 0.8));
        p.drawLine(QPointF(x - w * 0.3, top + 2), QPointF(x - w * 0.2, bottom - 1));
        p.setPen(Qt::NoPen);
        p.setBrush(brass.darker(160));
        p.drawEllipse(QPointF(x, bottom + 2.5), w * 0.45, 2.6);
    };
    // The rear leg stops at 342 and the front ones at 349: on this floor, higher up means further
    // away.
    leg(500, 290, 342, 11, QColor(0x05, 0x05, 0x06));
    leg(412, 290, 349, 13, kLacquer);
    leg(584, 290, 349, 13, kLacquer);

    // The lyre and its pedals below the keyboard.
    p.setPen(QPen(QColor(0x0c, 0x0c, 0x0e), 2.2));
    p.drawLine(QPointF(444, 291), QPointF(446, 334));
    p.drawLine(QPointF(454, 291), QPointF(452, 334));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0c, 0x0c, 0x0e));
    p.drawRoundedRect(QRectF(437, 332, 24, 7), 2, 2);
    p.setPen(QPen(brass, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(433 + i * 1.5, 336.5 - i * 0.2), QPointF(440 + i * 1.5, 336 - i * 0.2));

    // The raised lid: its underside faces the room, hinged along the case's top; its
    // edge is the curve from the hinge to the tip.
    QPainterPath edge;
    edge.moveTo(420, 260);
    edge.cubicTo(450, 230, 520, 186, 584, 172);
    edge.cubicTo(594, 170, 600, 176, 600, 186);
    // The curve is kept apart from the closed outline so that the rim light can later be stroked
    // along it alone, without the lid's straight sides.
    QPainterPath lid = edge;
    lid.lineTo(598, 260);
    lid.closeSubpath();
    QLinearGradient under(440, 260, 560, 180);
    under.setColorAt(0.0, QColor(0x0b, 0x0b, 0x0d));
    under.setColorAt(0.55, QColor(0x1a, 0x17, 0x1c));
    under.setColorAt(1.0, QColor(0x0a, 0x0a, 0x0c));
    p.setPen(Qt::NoPen);
    p.setBrush(under);
    p.drawPath(lid);
    // The wall's warm light mirrored in the lid's lacquer.
    p.save();
    // The sheen is painted as a plain rectangle larger than the lid, and the clip cuts it to
    // shape. restore() then lifts the clip for the parts that follow.
    p.setClipPath(lid);
    QLinearGradient sheen(470, 250, 540, 200);
    // The outer stops keep the same colour with zero alpha, so the streak fades out without
    // changing its hue. The orange smear on the case uses the same method.
    sheen.setColorAt(0.0, QColor(0x50, 0x30, 0x22, 0));
    sheen.setColorAt(0.5, QColor(0x50, 0x30, 0x22, 70));
    sheen.setColorAt(1.0, QColor(0x50, 0x30, 0x22, 0));
    p.setBrush(sheen);
    p.drawRect(QRectF(400, 160, 210, 110));
    p.restore();
    // Its lacquered edge catches the spotlights.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRim, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(edge);
    // Under the raised lid, the edge of the golden plate over the strings.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x38, 0x1a));
    p.drawRect(QRectF(430, 257.2, 160, 2.8));
    // The prop stick.
    p.setPen(QPen(QColor(0x14, 0x14, 0x17), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(532, 259), QPointF(540, 190));
    p.setPen(QPen(QColor(0x30, 0x30, 0x38), 0.7));
    p.drawLine(QPointF(531, 258), QPointF(539, 191));

    // The music desk above the keys.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0e, 0x0e, 0x11));
    p.drawPolygon(QPolygonF({{406, 261}, {414, 234}, {421, 235}, {414, 261}}));
    p.setPen(QPen(kRim.darker(130), 0.8));
    p.drawLine(QPointF(414, 234.5), QPointF(421, 235.5));

    // The case: its side faces us, rounded at the tail.
    QPainterPath casing;
    casing.moveTo(402, 260);
    casing.lineTo(588, 260);
    casing.cubicTo(598, 260, 604, 267, 604, 275.5);
    casing.cubicTo(604, 284, 598, 291, 588, 291);
    casing.lineTo(402, 291);
    casing.closeSubpath();
    QLinearGradient side(0, 260, 0, 291);
    side.setColorAt(0.0, QColor(0x36, 0x37, 0x40));
    // The bright top colour is gone after 12 percent of 31 pixels, which leaves a highlight not
    // quite four pixels deep along the upper edge.
    side.setColorAt(0.12, QColor(0x0d, 0x0d, 0x10));
    side.setColorAt(0.6, QColor(0x14, 0x13, 0x17));
    side.setColorAt(1.0, QColor(0x05, 0x05, 0x06));
    p.setPen(Qt::NoPen);
    p.setBrush(side);
    p.drawPath(casing);
    // A smear of the sign's orange on the lacquer.
    QLinearGradient smear(430, 0, 560, 0);
    smear.setColorAt(0.0, QColor(0x60, 0x2a, 0x08, 0));
    smear.setColorAt(0.5, QColor(0x60, 0x2a, 0x08, 70));
    smear.setColorAt(1.0, QColor(0x60, 0x2a, 0x08, 0));
    p.setBrush(smear);
    p.drawRect(QRectF(430, 266, 130, 5));
    // The moulding along the case's bottom edge.
    p.setPen(QPen(QColor(0x26, 0x26, 0x2e), 0.8));
    p.drawLine(QPointF(404, 287.5), QPointF(592, 287.5));
    p.setPen(Qt::NoPen);

    // The keyboard end: cheek block, keys seen edge on, key slip.
    p.setBrush(QColor(0x0b, 0x0b, 0x0e));
    // Overlaps the case by two pixels, so no gap shows between the two.
    p.drawRect(QRectF(384, 264, 20, 20));
    p.setBrush(QColor(0x7a, 0x74, 0x66));
    p.drawRect(QRectF(386, 266.5, 17, 2.2));
    p.setBrush(QColor(0x05, 0x05, 0x06));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(389 + i * 5, 264.6, 2.6, 2.0));
    p.setPen(QPen(kRim.darker(120), 0.8));
    p.drawLine(QPointF(384, 264), QPointF(404, 264));
}

void draw_bench(QPainter &p)
{
    const QColor wood(0x0c, 0x0a, 0x0a);
    auto leg = [&](double x, double top, double bottom, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(
            QPolygonF({{x - 3, top}, {x + 3, top}, {x + 1.8, bottom}, {x - 1.8, bottom}}));
    };
    // The rear legs stand closer together, end ten pixels higher and are darker, which gives the
    // bench its depth. All four start behind the apron, which covers 341 to 348 and is drawn after
    // them.
    leg(314, 344, 382, QColor(0x06, 0x05, 0x05));
    leg(380, 344, 382, QColor(0x06, 0x05, 0x05));
    leg(305, 346, 392, wood);
    leg(389, 346, 392, wood);
    p.setPen(QPen(QColor(0x2c, 0x26, 0x26), 0.8));
    p.drawLine(QPointF(303.6, 350), QPointF(304.4, 390));
    p.drawLine(QPointF(387.6, 350), QPointF(388.4, 390));
    // Apron
    p.setPen(Qt::NoPen);
    p.setBrush(wood);
    p.drawRect(QRectF(301, 341, 92, 7));
    // The cushion: top seen a little from above, then its front face.
    QPainterPath top;
    top.moveTo(306, 324);
    top.lineTo(388, 324);
    top.quadTo(396, 324, 395, 332);
    top.lineTo(299, 332);
    top.quadTo(298, 324, 306, 324);
    QLinearGradient tg(0, 324, 0, 332);
    tg.setColorAt(0.0, QColor(0x4a, 0x1c, 0x20));
    tg.setColorAt(1.0, QColor(0x66, 0x2a, 0x2c));
    p.setBrush(tg);
    p.drawPath(top);
    QPainterPath front;
    front.moveTo(299, 332);
    // The front face starts on the line at 332 where the top ends, with nearly the same colour
    // there, so the cushion turns over its edge without a seam.
    front.lineTo(395, 332);
    front.quadTo(396, 342, 392, 342);
    front.lineTo(302, 342);
    front.quadTo(298, 342, 299, 332);
    QLinearGradient fg(0, 332, 0, 342);
    fg.setColorAt(0.0, QColor(0x4c, 0x1e, 0x21));
    fg.setColorAt(1.0, QColor(0x16, 0x08, 0x0a));
    p.setBrush(fg);
    p.drawPath(front);
    // Tufting: buttons in a diamond grid with the pleats between them.
    p.setPen(QPen(QColor(0x12, 0x05, 0x06), 0.7));
    for (double x = 310; x <= 384; x += 12) {
        p.drawLine(QPointF(x, 326.5), QPointF(x + 6, 330.5));
        p.drawLine(QPointF(x + 6, 330.5), QPointF(x + 12, 326.5));
    }
    for (double x = 304; x <= 390; x += 12) {
        p.drawLine(QPointF(x, 333.5), QPointF(x + 6, 339));
        p.drawLine(QPointF(x + 6, 339), QPointF(x + 12, 333.5));
    }
    p.setPen(Qt::NoPen);
    // Starts at 310 + 6, where the pleats drawn above meet at their lowest point; the row on the
    // front face likewise starts at 304 + 6. Moving a pleat loop means moving its buttons.
    for (double x = 316; x <= 382; x += 12) {
        p.setBrush(QColor(0x0a, 0x03, 0x04));
        p.drawEllipse(QPointF(x, 330.5), 1.1, 0.7);
        p.setBrush(QColor(0x8a, 0x48, 0x46));
        p.drawEllipse(QPointF(x - 0.3, 330.1), 0.5, 0.35);
    }
    for (double x = 310; x <= 388; x += 12) {
        p.setBrush(QColor(0x0a, 0x03, 0x04));
        p.drawEllipse(QPointF(x, 339), 1.1, 0.8);
    }
    // Light caught along the cushion's top edge.
    p.setPen(QPen(QColor(0x74, 0x3a, 0x38), 0.8));
    p.drawLine(QPointF(306, 324.3), QPointF(388, 324.3));
}

// A bentwood chair seen three-quarter on: the looped back rises behind the seat,
// which faces `facing` (+1 right, -1 left).
void draw_chair(QPainter &p, double cx, double floor, double facing)
{
    const QColor wood(0x2e, 0x1c, 0x10);
    const QColor shine(0x72, 0x4e, 0x30);
    // Everything hangs from the floor height and cx. Horizontal offsets that depend on the
    // direction are multiplied by facing, so it must be 1 or -1; another value would stretch the
    // chair.
    const double seat_y = floor - 28;
    const double back_x = cx - facing * 8;
    // Draws a round rod as two strokes: the wood, then a thin highlight at 30 percent of its
    // width, moved slightly up and left.
    auto bent = [&](const QPainterPath &path, double w) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(wood, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(QPen(shine, w * 0.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path.translated(-0.4, -0.4));
    };
    // The back legs sweep out behind and rise, in one bent piece, into the outer loop.
    const double out = -facing * 4;
    QPainterPath outer;
    outer.moveTo(back_x - 8 + out, floor - 1);
    // Each curve leaves its joint in almost the direction in which the last one arrived, so the
    // three read as one bent rod. The loop's top is about 34.5 pixels above the seat: for a floor
    // at 342 the seat is at 314 and the top near 279.5.
    outer.cubicTo(back_x - 6, seat_y + 12, back_x - 6.5, seat_y - 8, back_x - 7, seat_y - 24);
    outer.cubicTo(back_x - 7.5, seat_y - 38, back_x + 7.5, seat_y - 38, back_x + 7, seat_y - 24);
    outer.cubicTo(back_x + 6.5, seat_y - 8, back_x + 6, seat_y + 12, back_x + 8 + out, floor - 1);
    bent(outer, 2.2);
    // The inner loop.
    QPainterPath inner;
    inner.moveTo(back_x - 3.6, seat_y - 1);
    inner.cubicTo(back_x - 4, seat_y - 8, back_x - 4.4, seat_y - 14, back_x - 4, seat_y - 18);
    inner.cubicTo(back_x - 3.6, seat_y - 25, back_x + 3.6, seat_y - 25, back_x + 4, seat_y - 18);
    inner.cubicTo(back_x + 4.4, seat_y - 14, back_x + 4, seat_y - 8, back_x + 3.6, seat_y - 1);
    bent(inner, 1.5);
    // Front legs, splayed a little.
    QPainterPath legs;
    // Starts two pixels below the seat's centre, inside the seat's ellipse, which is drawn later
    // and hides the joint. The inner loop ends under it in the same way.
    legs.moveTo(cx + facing * 6 - 5, seat_y + 2);
    legs.lineTo(cx + facing * 8 - 7.5, floor + 1);
    legs.moveTo(cx + facing * 6 + 5, seat_y + 2);
    legs.lineTo(cx + facing * 8 + 7.5, floor + 1);
    bent(legs, 2.2);
    // The ring between the legs.
    QPainterPath ring;
    ring.addEllipse(QPointF(cx + facing * 1, floor - 11), 11.5, 3.2);
    bent(ring, 1.3);
    // The round seat with its bent rim.
    p.setPen(QPen(wood.darker(150), 1.0));
    p.setBrush(QColor(0x3a, 0x26, 0x16));
    p.drawEllipse(QPointF(cx, seat_y), 14, 4.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x52, 0x38, 0x22));
    p.drawEllipse(QPointF(cx - 1, seat_y - 0.8), 10.5, 2.8);
}

void draw_table(QPainter &p, double cx, double floor)
{
    const double top_y = floor - 46;
    // Pedestal and its round foot.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x16, 0x12, 0x10));
    p.drawEllipse(QPointF(cx, floor), 16, 3.6);
    QLinearGradient col(cx - 3, 0, cx + 3, 0);
    col.setColorAt(0.0, QColor(0x10, 0x0d, 0x0b));
    col.setColorAt(0.4, QColor(0x4a, 0x3a, 0x28));
    col.setColorAt(1.0, QColor(0x10, 0x0d, 0x0b));
    p.setBrush(col);
    // Runs from under the table top down to one pixel above the foot's centre.
    p.drawRect(QRectF(cx - 2.6, top_y + 4, 5.2, floor - top_y - 5));
    p.drawEllipse(QPointF(cx, floor - 2), 6, 2);
    // The round top, its edge, and a brass rim catching the light.
    p.setBrush(QColor(0x1c, 0x16, 0x12));
    // A slightly larger ellipse three pixels lower: what remains visible under the top becomes the
    // thickness of its edge.
    p.drawEllipse(QPointF(cx, top_y + 3), 36, 8);
    QRadialGradient g(QPointF(cx - 10, top_y - 3), 40);
    g.setColorAt(0.0, QColor(0x5c, 0x52, 0x4a));
    g.setColorAt(1.0, QColor(0x2a, 0x24, 0x20));
    p.setBrush(g);
    p.drawEllipse(QPointF(cx, top_y), 36, 7.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x7a, 0x5c, 0x2c), 0.9));
    p.drawEllipse(QPointF(cx, top_y), 36, 7.5);
    // A glass on it.
    p.setPen(QPen(QColor(0x80, 0x78, 0x70, 160), 0.8));
    p.setBrush(QColor(0x80, 0x40, 0x20, 90));
    QPainterPath glass;
    glass.moveTo(cx + 8, top_y - 14);
    glass.lineTo(cx + 14, top_y - 14);
    glass.lineTo(cx + 13, top_y - 3);
    glass.lineTo(cx + 9, top_y - 3);
    glass.closeSubpath();
    p.drawPath(glass);
    p.drawEllipse(QPointF(cx + 11, top_y - 14), 3, 0.8);
}

// ---- finishing -----------------------------------------------------------------

void darken(QPainter &p, const QRectF &r, double alpha, double soft)
{
    QImage m = layer();
    QPainter q;
    begin(q, m);
    q.setPen(Qt::NoPen);
    q.setBrush(QColor(0, 0, 0, static_cast<int>(alpha * 255)));
    q.drawRoundedRect(r, soft, soft);
    q.end();
    blur(m, static_cast<int>(soft * kScale));
    p.save();
    // The layer is already in doubled pixels; with the caller's scale still on, it would be drawn
    // twice too large. restore() brings that scale back.
    p.resetTransform();
    p.drawImage(0, 0, m);
    p.restore();
}

} // namespace

// The rectangles are in pixels of the finished picture. splash_picture darkens the ground beneath
// each of them, so moving a text means changing it here.
std::vector<QRect> splash_text_areas()
{
    // Progress lines: 10 point from 40 pixels below the top, four of them; title and
    // version: 18 and 12 point bold, the title's baseline 60 pixels above the bottom.
    return {QRect(36, 22, 170, 82), QRect(36, kH - 90, 250, 72)};
}

QImage splash_picture()
{
    // A fixed seed, so repeated runs start from the same sequence. Any other seed would give a
    // different wall, floor and grain.
    Random rnd(0x5a11c0deu);
    QImage scene = layer();
    QPainter p;

    // Wall and floor, each lit by multiplying with its own light.
    {
        QImage albedo = layer();
        begin(p, albedo);
        draw_bricks(p, rnd);
        draw_floor(p, rnd);
        p.end();
        QImage light = layer();
        begin(p, light);
        draw_wall_light(p);
        p.save();
        // Keeps the floor's fill and glows off the wall. The hard line this leaves in the light is
        // softened by the blur below.
        p.setClipRect(QRectF(0, kFloorTop, kW, kH));
        draw_floor_light(p);
        p.restore();
        p.end();
        blur(light, 4 * kScale);
        begin(p, scene);
        // Both layers are in doubled pixels and must be drawn one to one; the scale returns
        // afterwards for the skirting.
        p.resetTransform();
        p.drawImage(0, 0, albedo);
        // Colour times light: white light leaves a brick as painted, darker or tinted light lowers
        // its channels. The plain colours have to be in the scene before this.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.drawImage(0, 0, light);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.scale(kScale, kScale);
        // The skirting where the wall meets the boards.
        p.fillRect(QRectF(0, kFloorTop - 4, kW, 5), QColor(0x0c, 0x08, 0x07));
        p.end();
    }
    draw_sign(scene);
    begin(p, scene);
    // Beams after the sign, so their light also falls across it, and lamp bodies after the beams,
    // so they cover the glow at their mouths.
    draw_light_cones(p);
    draw_ceiling(p);
    p.end();

    // The centre is the rear leg's 500 less the 14 by which the piano is moved. The next shadow
    // lies midway between the bench's front legs, at 347, and the last under the table at 150.
    shadow(scene, QPointF(486, 352), 110, 9, 0.75);
    shadow(scene, QPointF(347, 391), 56, 6, 0.7);
    shadow(scene, QPointF(150, 338), 90, 7, 0.6);
    begin(p, scene);
    draw_chair(p, 98, 342, 1);
    draw_table(p, 150, 336);
    draw_chair(p, 205, 343, -1);
    // The piano is drawn in its own place and moved clear of the right curtain.
    p.save();
    // The piano reaches 604 in its own coordinates and so ends at 590, where the right curtain
    // begins.
    p.translate(-14, 0);
    draw_piano(p);
    p.restore();
    draw_bench(p);
    draw_curtain(p, 0, 52, true);
    draw_curtain(p, 590, kW, false);

    // The room falls into darkness toward the audience and at the corners, which is
    // also where the start-up's white texts stand.
    QLinearGradient front(0, 330, 0, kH);
    front.setColorAt(0.0, QColor(0, 0, 0, 0));
    front.setColorAt(1.0, QColor(0, 0, 0, 150));
    p.fillRect(QRectF(0, 330, kW, kH - 330), front);
    QRadialGradient vignette(QPointF(kW / 2.0, kH / 2.0 - 20), kW * 0.62);
    // Nothing is darkened within 55 percent of the radius, about 218 pixels around the centre. The
    // lower corners, some 396 pixels away, get nearly the full 170.
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 170));
    p.fillRect(QRectF(0, 0, kW, kH), vignette);
    for (const QRect &r : splash_text_areas())
        darken(p, QRectF(r).adjusted(-6, -6, 6, 6), 0.45, 14);
    p.end();

    // The grain comes after this step, because averaging four pixels into one would smooth most of
    // it away.
    QImage out = downsample(scene, kScale).convertToFormat(QImage::Format_RGB32);
    // A little grain, so the dark gradients do not band.
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Gives -2 to 2. The cast must come before the subtraction: next() is unsigned, and 0
            // - 2 would wrap to a huge number. One value goes to all three channels, so the grain
            // changes brightness and not hue, and the clamp keeps a channel of 1 with -2 at 0.
            const int n = static_cast<int>(rnd.next() % 5) - 2;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return out;
}

} // namespace art
