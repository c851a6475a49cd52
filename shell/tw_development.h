#pragma once

// The Development menu (only with the debug option): its table, and the carrying out
// of its entries, the dumps into the Command Output tab among them.

#include "shell/tw_menu_tables.h"

#include <QString>

namespace tw_development {

// The table of the "&Development" menu, appended after the main menus with "-D".
const MenuTable &development_menu();
// Carries out a Development menu entry; false for an identifier that is not one.
bool process_menu_action(const QString &action);

} // namespace tw_development
