#include "core/store_hooks.h"

#include "core/Store.h"

using namespace Qt::StringLiterals;

namespace store_hooks {

namespace {

// The Store member names, written here once.
QString member_name(Message kind)
{
    switch (kind) {
    case Message::Info:
        return u"msgInfo"_s;
    case Message::Warn:
        return u"msgWarn"_s;
    case Message::Critical:
        return u"msgCritical"_s;
    }
    return {};
}

const QString select_tab_member = u"selectTab"_s;
const QString set_tab_visible_member = u"setTabVisible"_s;

bool show(Message kind, const QString &text)
{
    const auto fn = Store().get(member_name(kind)).object_as<MessageFn>();
    if (!fn)
        return false;
    fn(text);
    return true;
}

} // namespace

void set_message(Message kind, MessageFn fn)
{
    Store().set(member_name(kind), Value::object(std::move(fn)));
}

void set_select_tab(SelectTabFn fn)
{
    Store().set(select_tab_member, Value::object(std::move(fn)));
}

void set_tab_visible(SetTabVisibleFn fn)
{
    Store().set(set_tab_visible_member, Value::object(std::move(fn)));
}

bool msgInfo(const QString &text)
{
    return show(Message::Info, text);
}

bool msgWarn(const QString &text)
{
    return show(Message::Warn, text);
}

bool msgCritical(const QString &text)
{
    return show(Message::Critical, text);
}

void selectTab(int tab)
{
    if (const auto fn = Store().get(select_tab_member).object_as<SelectTabFn>())
        fn(tab);
}

void setTabVisible(int tab, bool visible)
{
    if (const auto fn = Store().get(set_tab_visible_member).object_as<SetTabVisibleFn>())
        fn(tab, visible);
}

} // namespace store_hooks
