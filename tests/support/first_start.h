#pragma once

// The configuration and user data directories as the first start leaves them,
// made in process by the first-run code: the configuration file from the
// compiled-in template with this host's subsection, the set list, the maps, the
// icons, a copy of the package data, and the Music-Index folder that the first
// start makes when it runs the converters.

#include "core/fb_config.h"
#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"

#include <QDir>
#include <QString>

namespace tw_test {

// Returns the name of this host's subsection.
inline QString make_first_start(const QString &confdir, const QString &datadir)
{
    tw_resources_rc::init();
    // Made after the caller chose the package data, which the constants read.
    const Const constants;
    Config config(constants, confdir, datadir);
    config.check_and_repair_files();
    QDir().mkpath(datadir + QStringLiteral("/Music-Index"));
    return config.hostname;
}

} // namespace tw_test
