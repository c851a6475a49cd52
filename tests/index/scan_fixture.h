#pragma once

// Shared by the tests of the media and audio scans: the lines a scan writes, kept
// in order instead of printed.

#include "index/fb_media_scan.h"

#include <QString>
#include <QStringList>

namespace scan_fixture {

struct Captured {
    QStringList out;
    QStringList err;
    fb_media_scan::ScanOutput output()
    {
        return {[this](const QString &l) { out.append(l); },
                [this](const QString &l) { err.append(l); }};
    }
};

} // namespace scan_fixture
