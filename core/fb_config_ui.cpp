// The appearance methods of Config that act on the application's widgets.

#include "core/fb_config.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The wait cursor for the length of a restyle, which repolishes every widget and
// takes a noticeable moment; restored however the restyle ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

void Config::setStyle(const QString &style)
{
    const WaitCursor wait;
    // An unknown name gives no style; the application then keeps the one it has.
    if (QStyle *made = QStyleFactory::create(style))
        QApplication::setStyle(made);
}

void Config::setAppearance(const QString &appearance)
{
    const WaitCursor wait;
    qApp->setStyleSheet(appearance_sheet(appearance));
}
