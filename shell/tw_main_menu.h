#pragma once

// The main window's menu bar: six menus always, the Development menu after them
// with the debug option. Choosing an entry emits sig_menu_action with the entry's
// action identifier; the wiring brings it to the menu's action slot, which hands it
// to the dispatcher (shell/tw_menu_actions).

#include "shell/tw_menu_tables.h"

#include <QObject>
#include <QString>

class QMainWindow;

namespace tw_main_menu {

// The six main menus, in menu-bar order.
const MenuTable &main_menu_definition();
// What build_menu adds: the main menus, then the Development menu when the debug
// option of the Store's "Options" is on.
MenuTable menu_bar_definition();

} // namespace tw_main_menu

class Main_Menu : public QObject {
    Q_OBJECT
public:
    // Registers sig_menu_action on the Store's bus; a second menu on the same bus is
    // refused there, as the name is taken.
    explicit Main_Menu(QObject *parent = nullptr);

    // Adds the menus of menu_bar_definition() to the window's menu bar.
    void build_menu(QMainWindow *window);

signals:
    void sig_menu_action(const QString &action);
};
