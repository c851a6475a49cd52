// The compiled-in pictures and icons keep the formats their readers rely on: the
// control icons can be stretched and tinted (square view box, no fixed size, opaque
// fills in one colour), the icon file is the PNG in the bitmap form every Windows
// reader knows, and the splash is an opaque picture that is dark where the start-up
// paints its white texts. TW_USES_SVG: this test links the SVG renderer.

#include "resources/tw_resources_rc.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

QByteArray read_resource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

struct PngHeader {
    quint32 width = 0, height = 0;
    int depth = -1, colour_type = -1, interlace = -1;
};

// The header chunk, which says what the bytes hold whatever a reader makes of them.
PngHeader png_header(const QByteArray &data)
{
    PngHeader h;
    if (!data.startsWith("\x89PNG\r\n\x1a\n") || data.mid(12, 4) != "IHDR")
        return h;
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + 16;
    h.width = qFromBigEndian<quint32>(p);
    h.height = qFromBigEndian<quint32>(p + 4);
    h.depth = p[8];
    h.colour_type = p[9];
    h.interlace = p[12];
    return h;
}

quint16 le16(const QByteArray &d, int at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(d.constData()) + at);
}

quint32 le32(const QByteArray &d, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(d.constData()) + at);
}

} // namespace

class TestResourceFormats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tw_resources_rc::init(); }
    void svg_contract_data();
    void svg_contract();
    void svg_renders_data() { svg_contract_data(); }
    void svg_renders();
    void program_icon_png();
    void icon_file_is_the_png_as_bitmap();
    void splash();
};

void TestResourceFormats::svg_contract_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("canvas");
    const std::pair<const char *, int> icons[] = {
        {"go-first-view-page", 16},     {"zoom-previous", 32},         {"zoom-next", 32},
        {"go-last-view", 16},           {"zoom-fit-width", 32},        {"zoom-fit-height", 32},
        {"view-zoom-out-symbolic", 16}, {"view-zoom-in-symbolic", 16}, {"view-fullscreen", 16},
        {"media-playback-start", 32},   {"media-playback-pause", 32},  {"media-playback-stop", 32},
        {"media-seek-forward", 32},     {"media-seek-backward", 32},   {"document-open-folder", 32},
        {"document-properties", 32}};
    for (const auto &[name, canvas] : icons)
        QTest::newRow(name) << QString::fromLatin1(name) << canvas;
}

// The markup, read as XML: what the tint needs and nothing it would show wrongly.
void TestResourceFormats::svg_contract()
{
    QFETCH(QString, name);
    QFETCH(int, canvas);
    const QByteArray data = read_resource(u":NIcons/"_s % name % u".svg"_s);
    QVERIFY(!data.isEmpty());
    QXmlStreamReader xml(data);
    int paths = 0, styles = 0;
    // Whether each open element, or one around it, carries the colour-scheme class.
    QList<bool> classed;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            classed.removeLast();
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString tag = xml.name().toString();
        const QXmlStreamAttributes attrs = xml.attributes();
        const bool has_class = attrs.value(u"class"_s).split(u' ').contains(u"ColorScheme-Text"_s);
        classed.append(has_class || (!classed.isEmpty() && classed.last()));
        const QString style = attrs.value(u"style"_s).toString().remove(u' ');
        if (tag == u"svg"_s) {
            QCOMPARE(classed.size(), 1);
            QCOMPARE(attrs.value(u"viewBox"_s).toString(), u"0 0 %1 %1"_s.arg(canvas));
            QVERIFY2(!attrs.hasAttribute(u"width"_s), "the canvas has no fixed width");
            QVERIFY2(!attrs.hasAttribute(u"height"_s), "the canvas has no fixed height");
        } else if (tag == u"style"_s) {
            ++styles;
            QCOMPARE(attrs.value(u"id"_s).toString(), u"current-color-scheme"_s);
            // Reading the text also reads the element's end.
            const QString css = xml.readElementText().remove(u' ');
            classed.removeLast();
            QVERIFY2(css.contains(u".ColorScheme-Text{color:#232629;}"_s), qPrintable(css));
        } else if (tag == u"path"_s) {
            ++paths;
            QVERIFY2(attrs.value(u"fill"_s) == u"currentColor"_s ||
                         style.contains(u"fill:currentColor"_s),
                     "every path is filled in currentColor");
            QVERIFY2(classed.last(), "every path carries the colour-scheme class");
            QVERIFY(!attrs.value(u"d"_s).isEmpty());
            QVERIFY2(!attrs.hasAttribute(u"stroke"_s) || attrs.value(u"stroke"_s) == u"none"_s,
                     "no strokes");
            QVERIFY2(!style.contains(u"stroke:"_s) || style.contains(u"stroke:none"_s),
                     qPrintable(style));
            QVERIFY2(!attrs.hasAttribute(u"opacity"_s) && !attrs.hasAttribute(u"fill-opacity"_s) &&
                         !style.contains(u"opacity"_s),
                     "fills are fully opaque");
        } else if (tag != u"g"_s) {
            QFAIL(qPrintable(u"no shape, text, image, gradient or other element: "_s % tag));
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(styles, 1);
    QVERIFY2(paths >= 1 && paths <= 3, qPrintable(QString::number(paths)));
}

// What the renderer makes of it at the two sizes the icons are shown at: a drawing
// that covers a fair part of the square but not all of it, in no second colour, with
// fully opaque fills wherever a pixel lies wholly inside them.
void TestResourceFormats::svg_renders()
{
    QFETCH(QString, name);
    QFETCH(int, canvas);
    QSvgRenderer renderer(u":NIcons/"_s % name % u".svg"_s);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, canvas, canvas));
    for (int px : {16, 32}) {
        QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p, QRectF(0, 0, px, px));
        }
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        int opaque = 0, empty = 0;
        double coverage = 0;
        for (int y = 0; y < px; ++y) {
            for (int x = 0; x < px; ++x) {
                const QRgb c = plain.pixel(x, y);
                coverage += qAlpha(c) / 255.0;
                if (qAlpha(c) == 255)
                    ++opaque;
                if (qAlpha(c) == 0)
                    ++empty;
                // Edge pixels of low coverage lose precision when unpremultiplied.
                if (qAlpha(c) >= 128) {
                    QVERIFY2(
                        qAbs(qRed(c) - 0x23) <= 2 && qAbs(qGreen(c) - 0x26) <= 2 &&
                            qAbs(qBlue(c) - 0x29) <= 2,
                        qPrintable(
                            u"%1 px: colour %2 at %3,%4"_s.arg(px).arg(c, 8, 16).arg(x).arg(y)));
                }
            }
        }
        QVERIFY2(coverage >= px * px / 10.0,
                 qPrintable(u"%1 px: coverage %2"_s.arg(px).arg(coverage)));
        QVERIFY2(empty >= px * px / 4, qPrintable(u"%1 px: %2 empty pixels"_s.arg(px).arg(empty)));
        // At 32 pixels every unit is at least a pixel, so solid parts show solid.
        if (px == 32)
            QVERIFY2(opaque >= 2 * px, qPrintable(u"%1 opaque pixels"_s.arg(opaque)));
    }
}

void TestResourceFormats::program_icon_png()
{
    const QByteArray data = read_resource(u":/Icons/Saxophone_64.png"_s);
    const PngHeader h = png_header(data);
    QCOMPARE(h.width, 54u);
    QCOMPARE(h.height, 64u);
    QCOMPARE(h.depth, 8);
    QCOMPARE(h.colour_type, 6); // RGBA
    QCOMPARE(h.interlace, 0);
    const QImage icon = QImage::fromData(data).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(54, 64));
    // A transparent ground around a golden instrument.
    for (const QPoint &corner : {QPoint(0, 0), QPoint(53, 0), QPoint(0, 63), QPoint(53, 63)})
        QCOMPARE(qAlpha(icon.pixel(corner)), 0);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb c = icon.pixel(x, y);
            if (qAlpha(c) == 255) {
                r += qRed(c);
                g += qGreen(c);
                b += qBlue(c);
                ++n;
            }
        }
    }
    QVERIFY2(n > 54 * 64 / 5, qPrintable(QString::number(n)));
    QVERIFY2(r > g && g > b && (r - b) / n > 80,
             qPrintable(u"mean colour %1 %2 %3"_s.arg(r / n).arg(g / n).arg(b / n)));
}

// One 32-bit uncompressed bitmap with its mask, parsed by hand: a reader's own
// decoding would hide how the file is laid out.
void TestResourceFormats::icon_file_is_the_png_as_bitmap()
{
    const QByteArray ico = read_resource(u":/Icons/Saxophone_64.ico"_s);
    const QImage png = QImage(u":/Icons/Saxophone_64.png"_s).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(ico.size() >= 22 + 40);
    QCOMPARE(le16(ico, 0), quint16(0)); // reserved
    QCOMPARE(le16(ico, 2), quint16(1)); // icon
    QCOMPARE(le16(ico, 4), quint16(1)); // one image
    // Directory entry
    QCOMPARE(uchar(ico[6]), uchar(54));
    QCOMPARE(uchar(ico[7]), uchar(64));
    QCOMPARE(uchar(ico[8]), uchar(0)); // no palette
    QCOMPARE(le16(ico, 10), quint16(1));
    QCOMPARE(le16(ico, 12), quint16(32));
    const quint32 size = le32(ico, 14);
    const quint32 offset = le32(ico, 18);
    QCOMPARE(qint64(offset) + size, qint64(ico.size()));
    // Bitmap header: colour rows and mask rows are counted together in the height.
    const int at = static_cast<int>(offset);
    QVERIFY(ico.mid(at, 4) != "\x89PNG");
    QCOMPARE(le32(ico, at), 40u);
    QCOMPARE(le32(ico, at + 4), 54u);
    QCOMPARE(le32(ico, at + 8), 128u);
    QCOMPARE(le16(ico, at + 12), quint16(1));
    QCOMPARE(le16(ico, at + 14), quint16(32));
    QCOMPARE(le32(ico, at + 16), 0u); // BI_RGB: uncompressed
    const int w = 54, h = 64, mask_row = 8;
    QCOMPARE(qint64(size), qint64(40 + w * h * 4 + mask_row * h));
    const int pixels = at + 40;
    const int mask = pixels + w * h * 4;
    for (int y = 0; y < h; ++y) {
        const int row = h - 1 - y; // bottom up
        for (int x = 0; x < w; ++x) {
            const int i = pixels + (row * w + x) * 4;
            const QRgb from_ico =
                qRgba(uchar(ico[i + 2]), uchar(ico[i + 1]), uchar(ico[i]), uchar(ico[i + 3]));
            const QRgb from_png = png.pixel(x, y);
            if (from_ico != from_png)
                QFAIL(qPrintable(u"pixel %1,%2: ico %3, png %4"_s.arg(x)
                                     .arg(y)
                                     .arg(from_ico, 8, 16)
                                     .arg(from_png, 8, 16)));
            const bool masked = uchar(ico[mask + row * mask_row + x / 8]) & (0x80 >> (x % 8));
            if (masked != (qAlpha(from_png) == 0))
                QFAIL(qPrintable(u"mask bit at %1,%2"_s.arg(x).arg(y)));
        }
    }
}

void TestResourceFormats::splash()
{
    const QByteArray data = read_resource(u":/Images/splash-piano-hori-640-mixed-case.png"_s);
    const PngHeader h = png_header(data);
    QCOMPARE(h.width, 640u);
    QCOMPARE(h.height, 427u);
    QCOMPARE(h.depth, 8);
    QCOMPARE(h.colour_type, 2); // RGB, no alpha
    QCOMPARE(h.interlace, 0);
    const QImage splash = QImage::fromData(data);
    QCOMPARE(splash.size(), QSize(640, 427));
    QVERIFY(!splash.hasAlphaChannel());

    auto stats = [&](const QRect &r, double *mean, int *max, QPoint *brightest) {
        qint64 sum = 0;
        *max = -1;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const int v = qGray(splash.pixel(x, y));
                sum += v;
                if (v > *max) {
                    *max = v;
                    *brightest = QPoint(x, y);
                }
            }
        }
        *mean = double(sum) / (r.width() * r.height());
    };
    double mean = 0;
    int max = 0;
    QPoint brightest;
    // Dark throughout, about a sixteenth of white, and brightest at the sign in the
    // upper middle.
    stats(splash.rect(), &mean, &max, &brightest);
    QVERIFY2(mean > 255.0 / 32 && mean < 255.0 / 8, qPrintable(QString::number(mean)));
    QVERIFY2(brightest.x() > 160 && brightest.x() < 480 && brightest.y() < 214,
             qPrintable(u"brightest at %1,%2"_s.arg(brightest.x()).arg(brightest.y())));
    // Where the white texts go: the progress lines from 40 pixels below the top, the
    // title and version in the band whose first baseline is 60 pixels above the bottom.
    for (const QRect &r : {QRect(40, 26, 150, 76), QRect(40, 340, 220, 56)}) {
        stats(r, &mean, &max, &brightest);
        QVERIFY2(
            mean < 16 && max < 96,
            qPrintable(
                u"text area %1,%2: mean %3, max %4"_s.arg(r.x()).arg(r.y()).arg(mean).arg(max)));
    }
}

QTEST_GUILESS_MAIN(TestResourceFormats)
#include "test_resource_formats.moc"
