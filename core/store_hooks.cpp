#include "core/store_hooks.h"

#include "core/Store.h"
#include "core/tw_messages.h"

using namespace Qt::StringLiterals;

namespace store_hooks {

// The message functions are kept by tw_messages, so that both ways of reaching them
// see one stored function type.
void set_message(const QString &member, MessageFn fn)
{
    if (!fn) {
        tw_messages::set(member, {});
        return;
    }
    tw_messages::set(member, [fn = std::move(fn)](const QString &text) { fn(text); });
}

void set_select_tab(SelectTabFn fn)
{
    Store().set(u"selectTab"_s, Value::object(std::move(fn)));
}

void set_tab_visible(SetTabVisibleFn fn)
{
    Store().set(u"setTabVisible"_s, Value::object(std::move(fn)));
}

void msgInfo(const QString &text)
{
    tw_messages::call(u"msgInfo"_s, text);
}

void msgWarn(const QString &text)
{
    tw_messages::call(u"msgWarn"_s, text);
}

void msgCritical(const QString &text)
{
    tw_messages::call(u"msgCritical"_s, text);
}

void selectTab(int tab)
{
    if (const auto fn = Store().get(u"selectTab"_s).object_as<SelectTabFn>())
        fn(tab);
}

void setTabVisible(int tab, bool visible)
{
    if (const auto fn = Store().get(u"setTabVisible"_s).object_as<SetTabVisibleFn>())
        fn(tab, visible);
}

} // namespace store_hooks
