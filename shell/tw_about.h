#pragma once

// The Help menu's boxes that are not manuals: the licence, contact, web-site and
// storage-location boxes, the About window and Qt's own About box. The menu's
// dispatcher calls one function for each entry.

#include <QDialog>
#include <QString>

namespace tw_about {

// The maker's contact page and web site, in this one place. Until the project has a
// site of its own they lie under the domain reserved for examples, so that no one
// else's site is named.
inline constexpr char16_t contact_address[] = u"https://tarnwick.example.org/contact";
inline constexpr char16_t website_address[] = u"https://tarnwick.example.org";

// The licence in one line, as the About window shows it; it names the licence of
// the Help menu's "License" text. The executable links MuPDF statically, and MuPDF
// is licensed under the AGPL, so whoever passes the binary on is bound by the AGPL
// as well: the line says so where a user looks for it.
inline constexpr char16_t licence_statement[] =
    u"Licensed under the BSD 3-Clause License, which covers the shipped index data too. "
    u"This binary links MuPDF, licensed under the GNU AGPL: a distributed binary follows "
    u"the AGPL's terms.";

void do_about();
void do_about_qt();
void do_license();
void do_contact();
void do_website();
void do_locations();

// The plain-text report on the program and the system it runs on, gathered afresh on
// every call: sections of "    Heading:" and items "        Label: value".
QString get_about_data();
// The C library's version, or "Error retrieving glibc version: " and the reason.
QString get_glibc_version();

// The window of "About Tarnwick": the identity above a text box that holds the
// report, editable so that the user can select and copy it.
class About_Window : public QDialog {
    Q_OBJECT

public:
    explicit About_Window(const QString &text, QWidget *parent = nullptr);
};

} // namespace tw_about
