// The tinted icons of FB: single-colour SVG icons drawn in the theme's colour and
// the registry of the buttons that carry them.

#include "core/fb_utils.h"

#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace {

// The colour of icons made before the first re-tint: the text colour of the
// default theme, so that early icons are not black on a dark window.
constexpr char16_t default_icon_color[] = u"#f0f0ff";

} // namespace

QIcon FB::colorSvgIcon(const QString &svg_path, const QSize &size, const QString &color)
{
    QSvgRenderer renderer(svg_path);
    if (!renderer.isValid()) {
        // A wrong resource path or a broken file would otherwise give a button with
        // no icon at all, which nobody notices until a user asks.
        tw_io::print_line(stdout, u"ERROR-DEV: SVG icon '"_s % svg_path %
                                      u"' cannot be rendered at colorSvgIcon()"_s);
        throw ExitRequest{1};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // "Source in" keeps the opacity the SVG left at each pixel and replaces its
    // colour, so any drawing, in any colours, becomes a silhouette in this one.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor(color));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QIcon FB::getColoredSvgIcon(const QString &icon, const QSize &size) const
{
    const QString color =
        m_saveIconColor.isEmpty() ? QString::fromUtf16(default_icon_color) : m_saveIconColor;
    return colorSvgIcon(icon, size, color);
}

void FB::registerSvgIcon(QWidget *widget, const QString &icon, const QSize &size,
                         const QString &group)
{
    m_svgRegistry.push_back({widget, icon, size, group});
}

void FB::registerGroupBox(QWidget *widget)
{
    m_groupBoxRegistry.emplace_back(widget);
}

void FB::updateSvgIcons(const QString &color, const QString &group)
{
    m_saveIconColor = color;
    for (const SvgEntry &entry : m_svgRegistry) {
        if (!group.isEmpty() && entry.group != group)
            continue;
        // The registered widgets live as long as the window; one that is gone has
        // nothing left to show.
        QObject *widget = entry.widget.data();
        if (!widget)
            continue;
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            button->setIcon(colorSvgIcon(entry.svg_icon, entry.size, color));
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            label->setPixmap(colorSvgIcon(entry.svg_icon, entry.size, color).pixmap(entry.size));
        } else {
            tw_io::print_line(stdout, u"ERROR-DEV: Unexpected widget type "_s %
                                          QString::fromLatin1(widget->metaObject()->className()) %
                                          u" at updateSvgIcons()"_s);
            throw ExitRequest{1};
        }
    }
}
