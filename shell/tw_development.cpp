#include "shell/tw_development.h"

// Not built yet: no Development menu, and no identifier is one of its entries.
namespace tw_development {

const MenuTable &development_menu()
{
    static const MenuTable none;
    return none;
}

bool process_menu_action(const QString &action)
{
    Q_UNUSED(action);
    return false;
}

} // namespace tw_development
