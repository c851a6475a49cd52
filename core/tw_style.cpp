#include "core/tw_style.h"

using namespace Qt::StringLiterals;

namespace tw_style {

QStringList getThemeNames()
{
    return {u"Exp"_s,      u"Light"_s,      u"Dark"_s,       u"Dark-Blue"_s,
            u"Dark-Red"_s, u"Dark-Amber"_s, u"Light-Blue"_s, u"ROZ-Ozora"_s};
}

} // namespace tw_style
