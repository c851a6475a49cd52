#include "core/store_hooks.h"

#include "core/Store.h"

using namespace Qt::StringLiterals;

namespace {

void show_message(const QString &member, const QString &text)
{
    const auto fn = Store().get(member).object_as<store_hooks::MessageFn>();
    if (fn)
        fn(text);
}

} // namespace

namespace store_hooks {

void set_message(const QString &member, MessageFn fn)
{
    Store().set(member, Value::object(std::move(fn)));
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
    show_message(u"msgInfo"_s, text);
}

void msgWarn(const QString &text)
{
    show_message(u"msgWarn"_s, text);
}

void msgCritical(const QString &text)
{
    show_message(u"msgCritical"_s, text);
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
