#pragma once

// The menu bar is built from tables of menus: a menu is its title (with "&" before
// its mnemonic letter) and its entries in order, each either the separator "----" or
// the label shown and the action identifier sent, joined by "::".

#include <QList>
#include <QString>
#include <QStringList>

struct MenuDefinition {
    QString title;
    QStringList entries;
};
using MenuTable = QList<MenuDefinition>;
