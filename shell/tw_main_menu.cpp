/*
 * Builds the menu bar from tables of "label::identifier" strings and turns each click into a bus
 * signal. build_menu splits every entry into an action, whose trigger emits the menu's own Qt
 * signal with the identifier; the constructor has joined that signal to the bus signal of the same
 * purpose. The Store must therefore hold the bus before a Main_Menu is made, and its options
 * before build_menu runs.
 */
#include "shell/tw_main_menu.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/tw_errors.h"
#include "shell/shell_signals.h"
#include "shell/tw_development.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace tw_main_menu {

// An entry is cut at its first "::", so a label must not contain one; "----" stands for a
// separator. The identifier is what receivers compare, so changing it here breaks the match, while
// a label can change freely.
const MenuTable &main_menu_definition()
{
    static const MenuTable menus = {
        {u"&File"_s, {u"Settings::menu-configure"_s, u"Exit::menu-exit"_s}},
        {u"&Reports"_s,
         {u"All::menu-stats-all"_s, u"----"_s, u"Database Stats::menu-stats-database"_s,
          u"Title Count by Src::menu-stats-title-count-src"_s,
          u"Title Count by Src and Canonical::menu-stats-title-count-canon-src"_s,
          u"Title Coverage by Src and Canonical::menu-stats-title-coverage-by-canonical"_s,
          u"Canonical Coverage by Canonical Name::menu-stats-canon-coverage-alpha"_s,
          u"Canonical Coverage by Src Count::menu-stats-canon-coverage-count"_s,
          u"Canonical Names in Canonical Missing in Canonical2File::menu-stats-canon-missing-c2f"_s,
          u"Canonical Names in Local2Canonical Missing in Canonical::menu-stats-canon-missing-l2c"_s,
          u"Canonical Names in Canonical2File Missing in Canonical::menu-stats-c2f-missing-canon"_s,
          u"Files in Canonical2File Missing in Music Library::menu-stats-canon-missing-music"_s,
          u"Canonical Names::menu-stats-canonical-names"_s,
          u"Top 100 Titles in Music Index::menu-stats-top-forty"_s}},
        {u"&Database"_s,
         {u"Rebuild All Tables::menu-rebuild-all"_s,
          u"Rebuild Sheet-Offset Table::menu-rebuild-page-offset"_s,
          u"Rebuild Canonical to File Table::menu-rebuild-canon2file"_s, u"----"_s,
          u"Build Cover Browser Thumbnails (slow for large book library)::make-thumbnails"_s,
          u"Scan Audio Library (slow for large audio library)::menu-rebuild-audio"_s}},
        {u"&Index Management"_s,
         {u"Process Raw Index Sources::menu-convert-raw-sources"_s, u"----"_s,
          u"Show Page Mismatch and Src Coverage Summary::menu-summary"_s,
          u"Show Page Number Differences Summary::menu-page-summary"_s,
          u"Show Page Mismatch and Src Coverage Detail::menu-verbose"_s}},
        {u"&View"_s,
         {u"Toggle Index Management Tab::menu-index-mgmt-tabs"_s,
          u"Toggle Edit Canonical->File Tab::menu-canon2file-tab"_s,
          u"Toggle Edit Command Output Tab::menu-command-output-tab"_s}},
        {u"&Help"_s,
         {u"Documentation::menu-tutorial"_s, u"Quick-Start Guide::menu-quickstart-guide"_s,
          u"Tarnwick Guide::menu-configuration-guide"_s, u"License::menu-license"_s,
          u"Contact::menu-contact"_s, u"Tarnwick Website::menu-website"_s,
          u"Storage Locations::menu-locations"_s, u"About Tarnwick::menu-about"_s,
          u"About Qt::menu-about-qt"_s}},
    };
    return menus;
}

namespace {

// Missing options, or options that are not a record, count as debug off.
bool debug_option()
{
    const Value options = Store().get(u"Options"_s);
    return options.is_record() && options.record()->entry(u"debug"_s).truth();
}

} // namespace

MenuTable menu_bar_definition()
{
    // This is a copy, so appending the Development menu leaves the shared static table at its six
    // menus. The option is read at each call, but a bar already built does not follow a later
    // change.
    MenuTable menus = main_menu_definition();
    if (debug_option())
        menus << tw_development::development_menu();
    return menus;
}

} // namespace tw_main_menu

Main_Menu::Main_Menu(QObject *parent) : QObject(parent)
{
    SigMan *bus = Store().sigman();
    if (!bus)
        throw TracedError(u"The main menu needs the bus, and the Store holds none"_s);
    // The lambda below keeps its own copy of the name and the plain bus pointer, so the bus has to
    // outlive the last click.
    const QString name = QString::fromUtf16(shell_signals::sig_menu_action);
    // The name must be registered before the first emission; the payload is one text, the action
    // identifier.
    bus->register_signal(name, {PayloadKind::Text});
    // The bus holds the signal, so a menu gone before the bus leaves nothing behind.
    connect(this, &Main_Menu::sig_menu_action, this,
            [bus, name](const QString &action) { bus->emit_signal(name, {action}); });
}

// Adds to whatever the bar already holds, so a second call on the same window would show every
// menu twice.
void Main_Menu::build_menu(QMainWindow *window)
{
    QMenuBar *bar = window->menuBar();
    for (const MenuDefinition &definition : tw_main_menu::menu_bar_definition()) {
        QMenu *menu = bar->addMenu(definition.title);
        for (const QString &entry : definition.entries) {
            // Tested before the split, since a separator has no identifier and would otherwise
            // become an action labelled "----".
            if (entry == u"----"_s) {
                menu->addSeparator();
                continue;
            }
            // "Settings::menu-configure" gives the label "Settings" and the identifier
            // "menu-configure". The second call takes everything after the first "::", so further
            // ones would stay in the identifier.
            const QString label = entry.section(u"::"_s, 0, 0);
            const QString action_id = entry.section(u"::"_s, 1);
            // The window owns the action, but the connection below ends with this menu object: if
            // the menu goes first, the entries remain and do nothing.
            auto *action = new QAction(label, window);
            menu->addAction(action);
            // The identifier is bound now; the checked flag of triggered is dropped.
            connect(action, &QAction::triggered, this,
                    [this, action_id] { emit sig_menu_action(action_id); });
        }
    }
}
