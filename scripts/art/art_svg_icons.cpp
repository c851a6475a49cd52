#include "scripts/art/art_svg_icons.h"

#include "scripts/art/art_raster.h"

#include <QPointF>

#include <cmath>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace art {

namespace {

QString num(double v)
{
    // Three decimals are finer than any pixmap the icons are drawn into; trailing
    // zeros go so that the files stay short and readable.
    QString s = QString::number(std::round(v * 1000.0) / 1000.0, 'f', 3);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    if (s == u"-0"_s)
        s = u"0"_s;
    return s;
}

// Path data built from closed outlines. Holes are outlines inside others; the paths
// that have them are filled even-odd, so the winding of each outline does not matter.
class PathData {
public:
    PathData &polygon(std::initializer_list<QPointF> points)
    {
        return polygon(std::vector<QPointF>(points));
    }
    PathData &polygon(const std::vector<QPointF> &points)
    {
        bool first = true;
        for (const QPointF &p : points) {
            m_d += (first ? u"M"_s : u"L"_s) % num(p.x()) % u' ' % num(p.y());
            first = false;
        }
        m_d += u"Z"_s;
        return *this;
    }
    PathData &rect(double x, double y, double w, double h)
    {
        return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
    }
    PathData &circle(double cx, double cy, double r)
    {
        m_d += u"M"_s % num(cx - r) % u' ' % num(cy) % u"A"_s % num(r) % u' ' % num(r) %
               u" 0 1 0 "_s % num(cx + r) % u' ' % num(cy) % u"A"_s % num(r) % u' ' % num(r) %
               u" 0 1 0 "_s % num(cx - r) % u' ' % num(cy) % u"Z"_s;
        return *this;
    }
    // A rectangle along the direction `angle` (radians) from distance d0 to d1 of the
    // centre (cx, cy), half-width hw, its far end rounded.
    PathData &bar_with_round_end(double cx, double cy, double angle, double d0, double d1,
                                 double hw)
    {
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        auto at = [&](double along, double across) {
            return QPointF(cx + along * c - across * s, cy + along * s + across * c);
        };
        const QPointF a = at(d0, -hw), b = at(d1, -hw), e = at(d1, hw), f = at(d0, hw);
        m_d += u"M"_s % num(a.x()) % u' ' % num(a.y()) % u"L"_s % num(b.x()) % u' ' % num(b.y()) %
               u"A"_s % num(hw) % u' ' % num(hw) % u" 0 0 1 "_s % num(e.x()) % u' ' % num(e.y()) %
               u"L"_s % num(f.x()) % u' ' % num(f.y()) % u"Z"_s;
        return *this;
    }
    bool empty() const { return m_d.isEmpty(); }
    QString text() const { return m_d; }

private:
    QString m_d;
};

struct Fill {
    PathData data;
    bool evenodd = false;
};

// A chevron of arm thickness given horizontally (`k`); `tip` is the x of its point,
// the arms reach `w` further and `h` up and down from the middle line `cy`.
std::vector<QPointF> chevron(double tip, double cy, double w, double h, double k, bool left)
{
    const double dir = left ? 1.0 : -1.0;
    return {{tip, cy},           {tip + dir * w, cy - h},       {tip + dir * (w + k), cy - h},
            {tip + dir * k, cy}, {tip + dir * (w + k), cy + h}, {tip + dir * w, cy + h}};
}

QString svg_text(int canvas, const std::vector<Fill> &fills)
{
    QString out = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "_s %
                  QString::number(canvas) % u' ' % QString::number(canvas) %
                  u"\">\n"
                  u"  <style type=\"text/css\" id=\"current-color-scheme\">"
                  u".ColorScheme-Text { color:#232629; }</style>\n"_s;
    for (const Fill &f : fills) {
        out += u"  <path class=\"ColorScheme-Text\" fill=\"currentColor\""_s %
               (f.evenodd ? u" fill-rule=\"evenodd\""_s : QString()) % u" d=\""_s % f.data.text() %
               u"\"/>\n"_s;
    }
    out += u"</svg>\n"_s;
    return out;
}

SvgIcon make(const QString &name, int canvas, const std::vector<Fill> &fills)
{
    return {name, canvas, svg_text(canvas, fills)};
}

// The magnifier that several viewer controls share, with `inside` drawn in its
// ring: a ring centred on the canvas and a short handle toward the lower right.
// Drawn in 32 units and scaled, so the 16-unit icons, shown at twice their size,
// match the 32-unit ones beside them.
SvgIcon magnified(const QString &name, int canvas, double unit, const PathData &inside)
{
    const double c = 16 * unit;
    Fill ring;
    ring.evenodd = true;
    ring.data.circle(c, c, 12 * unit).circle(c, c, 9 * unit);
    Fill handle;
    handle.data.bar_with_round_end(c, c, M_PI / 4, 10.5 * unit, 15.5 * unit, 2.5 * unit);
    Fill glass;
    glass.data = inside;
    return make(name, canvas, {ring, handle, glass});
}

} // namespace

std::vector<SvgIcon> svg_icons()
{
    std::vector<SvgIcon> icons;

    // Audio player, 32 units: the transport symbols everyone knows, filled solid.
    {
        Fill f;
        f.data.polygon({{10, 6}, {26, 16}, {10, 26}});
        icons.push_back(make(u"media-playback-start"_s, 32, {f}));
    }
    {
        Fill f;
        f.data.rect(8.5, 7, 5, 18).rect(18.5, 7, 5, 18);
        icons.push_back(make(u"media-playback-pause"_s, 32, {f}));
    }
    {
        Fill f;
        f.data.rect(8, 8, 16, 16);
        icons.push_back(make(u"media-playback-stop"_s, 32, {f}));
    }
    {
        Fill f;
        f.data.polygon({{4, 8}, {16, 16}, {4, 24}}).polygon({{16, 8}, {28, 16}, {16, 24}});
        icons.push_back(make(u"media-seek-forward"_s, 32, {f}));
    }
    {
        Fill f;
        f.data.polygon({{28, 8}, {16, 16}, {28, 24}}).polygon({{16, 8}, {4, 16}, {16, 24}});
        icons.push_back(make(u"media-seek-backward"_s, 32, {f}));
    }

    // Viewer controls. The page jumps are 16 units: a bar at the edge the jump goes to
    // and two chevrons pointing at it.
    {
        Fill bar;
        bar.data.rect(1.5, 3, 2, 10);
        Fill chevrons;
        chevrons.data.polygon(chevron(5, 8, 3.5, 5, 2.25, true))
            .polygon(chevron(10, 8, 3.5, 5, 2.25, true));
        icons.push_back(make(u"go-first-view-page"_s, 16, {bar, chevrons}));
    }
    {
        Fill chevrons;
        chevrons.data.polygon(chevron(11, 8, 3.5, 5, 2.25, false))
            .polygon(chevron(6, 8, 3.5, 5, 2.25, false));
        Fill bar;
        bar.data.rect(12.5, 3, 2, 10);
        icons.push_back(make(u"go-last-view"_s, 16, {chevrons, bar}));
    }
    {
        PathData inside;
        inside.polygon(chevron(12.5, 16, 4, 5.5, 3, true));
        icons.push_back(magnified(u"zoom-previous"_s, 32, 1.0, inside));
    }
    {
        PathData inside;
        inside.polygon(chevron(19.5, 16, 4, 5.5, 3, false));
        icons.push_back(magnified(u"zoom-next"_s, 32, 1.0, inside));
    }
    {
        // The two brackets mark the page's left and right edges; turned (x and y
        // swapped), its top and bottom edges.
        const std::vector<QPointF> left = {{10, 11}, {14, 11}, {14, 13}, {12, 13},
                                           {12, 19}, {14, 19}, {14, 21}, {10, 21}};
        const std::vector<QPointF> right = {{22, 11}, {18, 11}, {18, 13}, {20, 13},
                                            {20, 19}, {18, 19}, {18, 21}, {22, 21}};
        const auto turned = [](std::vector<QPointF> points) {
            for (QPointF &p : points)
                p = QPointF(p.y(), p.x());
            return points;
        };
        PathData width;
        width.polygon(left).polygon(right);
        icons.push_back(magnified(u"zoom-fit-width"_s, 32, 1.0, width));
        PathData height;
        height.polygon(turned(left)).polygon(turned(right));
        icons.push_back(magnified(u"zoom-fit-height"_s, 32, 1.0, height));
    }
    {
        PathData inside;
        inside.rect(5, 7.25, 6, 1.5);
        icons.push_back(magnified(u"view-zoom-out-symbolic"_s, 16, 0.5, inside));
    }
    {
        PathData inside;
        inside.polygon({{7.25, 5},
                        {8.75, 5},
                        {8.75, 7.25},
                        {11, 7.25},
                        {11, 8.75},
                        {8.75, 8.75},
                        {8.75, 11},
                        {7.25, 11},
                        {7.25, 8.75},
                        {5, 8.75},
                        {5, 7.25},
                        {7.25, 7.25}});
        icons.push_back(magnified(u"view-zoom-in-symbolic"_s, 16, 0.5, inside));
    }
    {
        // A window with its title bar, and the four corners it grows into.
        Fill window;
        window.evenodd = true;
        window.data.rect(4, 4.5, 8, 7).rect(5, 6.5, 6, 4);
        Fill corners;
        corners.data.polygon({{0, 0}, {3.5, 0}, {0, 3.5}})
            .polygon({{16, 0}, {16, 3.5}, {12.5, 0}})
            .polygon({{16, 16}, {12.5, 16}, {16, 12.5}})
            .polygon({{0, 16}, {0, 12.5}, {3.5, 16}});
        icons.push_back(make(u"view-fullscreen"_s, 16, {window, corners}));
    }

    // Settings dialog markers, 32 units, shown at 16 pixels: their edges lie on even
    // units, whole pixels there, and their outlines are two units wide so that they
    // stay a solid pixel at that size.
    {
        Fill folder;
        folder.evenodd = true;
        folder.data.polygon({{2, 6}, {12, 6}, {14, 8}, {30, 8}, {30, 26}, {2, 26}})
            .rect(4, 12, 24, 12);
        icons.push_back(make(u"document-open-folder"_s, 32, {folder}));
    }
    {
        Fill frame;
        frame.evenodd = true;
        frame.data.rect(2, 4, 28, 22).rect(4, 10, 24, 14);
        Fill content;
        content.data.rect(6, 12, 6, 10).rect(16, 12, 10, 2).rect(16, 16, 8, 2).rect(16, 20, 6, 2);
        icons.push_back(make(u"document-properties"_s, 32, {frame, content}));
    }
    return icons;
}

QStringList write_svg_icons(const QString &folder)
{
    QStringList failed;
    for (const SvgIcon &icon : svg_icons()) {
        const QString path = folder % u'/' % icon.name % u".svg"_s;
        if (!write_file(icon.text.toUtf8(), path))
            failed << path;
    }
    return failed;
}

} // namespace art
