#include "shell/tw_about.h"

#include "core/tw_io.h"

using namespace Qt::StringLiterals;

// Not built yet: each entry says so on standard output.
namespace tw_about {

namespace {
void not_built(const char *what)
{
    tw_io::print_line(stdout, u"Help: not built yet ("_s % QString::fromLatin1(what) % u")"_s);
}
} // namespace

void do_about()
{
    not_built("do_about");
}
void do_about_qt()
{
    not_built("do_about_qt");
}
void do_license()
{
    not_built("do_license");
}
void do_contact()
{
    not_built("do_contact");
}
void do_website()
{
    not_built("do_website");
}
void do_locations()
{
    not_built("do_locations");
}

} // namespace tw_about
