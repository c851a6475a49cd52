#pragma once

// The Help menu's boxes that are not manuals: the licence, contact, web-site and
// storage-location boxes, the About window and Qt's own About box. The menu's
// dispatcher calls one function for each entry.

namespace tw_about {

void do_about();
void do_about_qt();
void do_license();
void do_contact();
void do_website();
void do_locations();

} // namespace tw_about
