/*
 * Runs the cover browser's thumbnail build without a main window and counts the PNG files in its
 * cache folder afterwards. The services and configuration come first, then the database is opened
 * and handed to them, and the browser is created last, on top of that state. The build runs while
 * events are processed, so the function keeps the event loop turning until the build ends or the
 * time is up.
 */
#include "scripts/demo/tw_demo_covers.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_errors.h"
#include "core/tw_services.h"
#include "media/tw_pdf_browser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

using namespace Qt::StringLiterals;

namespace tw_demo_covers {

int make_covers(const QString &confdir, const QString &datadir)
{
    Services services;
    services.start(confdir, datadir);
    services.conf().get_config();
    services.conf().set_class_variables();
    // The badges count each book's index entries in the built database.
    fb_utils::set_driver(u"sqlite"_s);
    auto connection = DbConnection::open_sqlite(datadir % u"/Tarnwick.db"_s);
    // This needs the connection while it is still held here: the move below gives it away.
    FB::register_my_match_c(*connection);
    services.fb().set_database(std::move(connection));
    // The build reports its progress in the status bar, which is not here.
    services.sigman().register_signal(QString::fromUtf16(core_signals::sig_search_results),
                                      PayloadKinds{PayloadKind::Text});

    PDF_Browser browser;
    if (browser.cache_dir().isEmpty())
        throw TracedError(u"The demo set has no thumbnail folder"_s);
    browser.make_thumbnails();
    const QDeadlineTimer deadline(120'000);
    while (browser.building() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asks the browser again, not the deadline, so a build that ends just as time runs out still
    // counts as done.
    if (browser.building())
        throw TracedError(u"The demo covers were not built within two minutes"_s);
    return int(QDir(browser.cache_dir()).entryList({u"*.png"_s}, QDir::Files).size());
}

} // namespace tw_demo_covers
