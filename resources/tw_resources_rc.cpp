#include "resources/tw_resources_rc.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void register_tarnwick_resources()
{
    Q_INIT_RESOURCE(tarnwick);
}

namespace tw_resources_rc {

void init()
{
    static const bool registered = [] {
        register_tarnwick_resources();
        return true;
    }();
    (void)registered;
}

} // namespace tw_resources_rc
