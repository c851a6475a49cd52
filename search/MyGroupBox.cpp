#include "search/MyGroupBox.h"

#include "core/Store.h"
#include "core/fb_utils.h"

MyGroupBox::MyGroupBox(const QString &title, bool checkable, QWidget *parent)
    : QGroupBox(title, parent)
{
    setCheckable(checkable);
    // The utilities exist before any window is built; a box made without them (a
    // panel built on its own) simply has no registry to join.
    if (FB *fb = Store().fb())
        fb->registerGroupBox(this);
}
