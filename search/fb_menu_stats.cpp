#include "search/fb_menu_stats.h"

#include "core/tw_io.h"

using namespace Qt::StringLiterals;

// Not built yet: the request says so on standard output.
void fb_menu_stats::do_menu_stats(const QString &report)
{
    tw_io::print_line(stdout, u"Reports: not built yet ("_s % report % u")"_s);
}
