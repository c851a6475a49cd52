// The one member of the constants that only the widgets side can know.

#include "core/tw_constants.h"

#include <QStyleFactory>

namespace tw_constants {

void fill_system_styles(Const &constants)
{
    constants.system_styles = QStyleFactory::keys();
}

} // namespace tw_constants
