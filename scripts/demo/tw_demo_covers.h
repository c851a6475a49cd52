#pragma once

#include <QString>

namespace tw_demo_covers {

// Builds the cover browser's thumbnails of the demo books, as the Database menu's
// build does, so that the Cover Browser tab shows covers at the first start on the
// set. Needs a QApplication. Gives the number of thumbnail files written; throws
// TracedError when the build does not end.
int make_covers(const QString &confdir, const QString &datadir);

} // namespace tw_demo_covers
