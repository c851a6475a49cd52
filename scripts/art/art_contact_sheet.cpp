/*
 * Composes one RGB image from the icon, splash and program-icon files of a resource folder.
 * contact_sheet first works out its positions from the number of themes and icons and the sizes of
 * the loaded pictures, then paints the icon table on the left and the splash above the program
 * icon on the right. tinted_icon and splash_with_texts each hand it a finished image that it only
 * has to place. The theme list sets both the table's columns and the program-icon samples, so
 * another theme shifts what lies to their right.
 */
#include "scripts/art/art_contact_sheet.h"

#include "scripts/art/art_svg_icons.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace art {

namespace {

struct Theme {
    QString name;
    QColor background; // the theme's widget background
    QColor text;       // the colour the icons are tinted in
};

// Three themes that pull the tint far apart: light on blue, amber on near black,
// black on white.
std::vector<Theme> themes()
{
    // fromHsvF takes fractions of 1, here a saturation of 132.6 / 255 = 0.52 and a value of 45.9 /
    // 255 = 0.18, which whole numbers could not hold; fromHsv takes degrees and 0 to 255.
    return {{u"Dark-Blue"_s, QColor::fromHsvF(210 / 360.0, 132.6 / 255.0, 45.9 / 255.0),
             QColor(0xf0, 0xf0, 0xff)},
            {u"Dark-Amber"_s, QColor::fromHsv(20, 255, 23), QColor(0xff, 0xc5, 0x30)},
            {u"Light"_s, QColor(0xfa, 0xfa, 0xfa), QColor(0, 0, 0)}};
}

const QColor sheet_bg(0x2b, 0x2b, 0x2e);
const QColor label_colour(0xd8, 0xd8, 0xd8);

} // namespace

QImage tinted_icon(const QString &svg_path, int pixels, const QColor &colour)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg_path);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, pixels, pixels));
    // SourceIn takes the colour from the fill and scales it by the alpha already in the image: a
    // pixel the drawing half covers ends as the tint at half alpha, an untouched one stays
    // transparent. The drawing must therefore be rendered before the fill.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
    return image;
}

QImage splash_with_texts(const QImage &splash, const QString &version)
{
    // The conversion yields a separate image without alpha, so the caller's splash is not painted
    // on.
    QImage out = splash.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    const QFont progress(u"Arial"_s, 10);
    p.setFont(progress);
    const int step = QFontMetrics(progress).lineSpacing();
    int y = 40;
    for (const QString &line : {u"Startup"_s, u"Initialize modules"_s, u"Check configuration"_s,
                                u"Build User Interface"_s}) {
        p.drawText(40, y, line);
        y += step;
    }
    const QFont title(u"Arial"_s, 18, QFont::Bold);
    const QFont version_font(u"Arial"_s, 12, QFont::Bold);
    // drawText's y is the text's baseline: on a splash 427 pixels high the title sits at 367 and
    // the version one line of its own, smaller font below.
    const int base = out.height() - 60;
    p.setFont(title);
    p.drawText(40, base, u"Tarnwick Qt Lite"_s);
    p.setFont(version_font);
    p.drawText(40, base + QFontMetrics(version_font).lineSpacing(), version);
    return out;
}

QImage contact_sheet(const QString &resources, const QString &version)
{
    const std::vector<Theme> all = themes();
    const std::vector<SvgIcon> icons = svg_icons();
    const int name_w = 210, block_w = 120, row_h = 40, head_h = 64, margin = 20;
    const int table_w = name_w + block_w * static_cast<int>(all.size());
    const int table_h = head_h + row_h * static_cast<int>(icons.size());
    // With three themes the table is 210 + 3 * 120 = 570 wide, so the right column starts at 20 +
    // 570 + 40 = 630.
    const int right_x = margin + table_w + 2 * margin;

    const QImage splash(resources % u"/Images/splash-piano-hori-640-mixed-case.png"_s);
    const QImage sax(resources % u"/Icons/Saxophone_64.png"_s);
    // From the top margin: 30 for the heading, the splash, a gap of 40 that holds the icon
    // caption, then the enlarged icon. The last 30 cover that icon's 16 pixels of border and leave
    // 14 spare.
    const int right_h = 30 + splash.height() + 40 + 30 + 4 * sax.height();
    const int width = right_x + splash.width() + margin;
    const int height = margin + std::max(table_h, right_h) + margin;

    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(sheet_bg);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont label(u"DejaVu Sans"_s);
    label.setPixelSize(13);
    QFont heading = label;
    heading.setBold(true);

    // The icon table: one row per icon, one block per theme with the icon at 16 and
    // 32 pixels tinted in the theme's text colour on its background.
    p.setFont(heading);
    p.setPen(label_colour);
    p.drawText(margin, margin + 18, u"Control icons (16 and 32 px)"_s);
    for (std::size_t t = 0; t < all.size(); ++t) {
        const int x = margin + name_w + static_cast<int>(t) * block_w;
        // The strip is 6 narrower than its block, which leaves a gap between themes, and starts 30
        // down so that it ends level with the last row.
        p.fillRect(x, margin + 30, block_w - 6, table_h - 30, all[t].background);
        p.setPen(all[t].text);
        p.setFont(heading);
        p.drawText(QRect(x, margin + 34, block_w - 6, 24), Qt::AlignCenter, all[t].name);
    }
    p.setFont(label);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const int y = margin + head_h + static_cast<int>(i) * row_h;
        p.setPen(label_colour);
        p.drawText(QRect(margin, y, name_w - 8, row_h), Qt::AlignVCenter | Qt::AlignLeft,
                   icons[i].name);
        const QString path = resources % u"/NIcons/"_s % icons[i].name % u".svg"_s;
        for (std::size_t t = 0; t < all.size(); ++t) {
            const int x = margin + name_w + static_cast<int>(t) * block_w;
            // Offsets 12 and 4 centre the 16 and 32 pixel icons in the 40 pixel row.
            p.drawImage(x + 22, y + 12, tinted_icon(path, 16, all[t].text));
            p.drawImage(x + 62, y + 4, tinted_icon(path, 32, all[t].text));
        }
    }

    // The splash as the start-up shows it, texts included.
    p.setFont(heading);
    p.setPen(label_colour);
    p.drawText(right_x, margin + 18, u"Splash with the start-up's texts (640 x 427)"_s);
    p.drawImage(right_x, margin + 30, splash_with_texts(splash, version));

    // The program icon at its own size (window icon, About window), at half size (the
    // title strip) and enlarged four times for a close look.
    const int icon_y = margin + 30 + splash.height() + 40;
    p.drawText(right_x, icon_y - 12, u"Program icon: 54 x 64, 27 x 32, and 4 x enlarged"_s);
    for (std::size_t t = 0; t < all.size(); ++t) {
        const int x = right_x + static_cast<int>(t) * 110;
        p.fillRect(x, icon_y, 100, sax.height() + 16, all[t].background);
        p.drawImage(x + 8, icon_y + 8, sax);
        p.drawImage(QRect(x + 66, icon_y + 8, 27, 32),
                    sax.scaled(27, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    const int big_x = right_x + static_cast<int>(all.size()) * 110 + 10;
    p.fillRect(big_x, icon_y, 4 * sax.width() + 16, 4 * sax.height() + 16, all[0].background);
    // scaled() without a mode uses the fast transformation, so each source pixel becomes a plain 4
    // by 4 block instead of being smoothed.
    p.drawImage(QRect(big_x + 8, icon_y + 8, 4 * sax.width(), 4 * sax.height()),
                sax.scaled(4 * sax.width(), 4 * sax.height()));
    p.end();
    return sheet;
}

} // namespace art
