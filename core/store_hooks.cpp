/*
 * Keeps callbacks in the Store under fixed member names and calls them on behalf of code that does
 * not know who bound them. Each setter wraps its function in a Value, and the matching call
 * fetches it again through bound, tests it and runs it. The state lies in the Store, so a call has
 * an effect only after the start-up code has run the setter.
 */
#include "core/store_hooks.h"

#include "core/Store.h"

using namespace Qt::StringLiterals;

namespace store_hooks {

namespace {

// The Store member names, written here once.
QString member_name(Message kind)
{
    // There is no default label, so a compiler can warn when a new kind has no case here.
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

QString once_member_name(Message kind)
{
    // Built from the plain name, so Warn gives "msgWarnOnce" and a renamed plain member renames
    // its show-once twin too.
    return member_name(kind) % u"Once"_s;
}

// The setter and the call share these constants; if they used different names, the call would not
// find what was bound.
const QString question_member = u"msgQuestion"_s;
const QString once_reset_member = u"msgOnceReset"_s;
const QString select_tab_member = u"selectTab"_s;
const QString set_tab_visible_member = u"setTabVisible"_s;
const QString toggle_tab_visible_member = u"toggleTabVisible"_s;
const QString menu_action_member = u"process_menu_action"_s;

// Fn must be the very type that the setter stored, such as MessageFn for a plain box. The caller
// gets a std::function of its own, so it must test it before use: calling an empty one throws
// std::bad_function_call.
template <class Fn> Fn bound(const QString &member)
{
    return Store().get(member).object_as<Fn>();
}

bool show(Message kind, const QString &text)
{
    const auto fn = bound<MessageFn>(member_name(kind));
    if (!fn)
        return false;
    fn(text);
    return true;
}

bool show_once(Message kind, const QString &key, const QString &text)
{
    const auto fn = bound<OnceFn>(once_member_name(kind));
    if (!fn)
        return false;
    fn(key, text);
    return true;
}

} // namespace

void set_message(Message kind, MessageFn fn)
{
    // Value::object takes its type from the parameter, here MessageFn, which is the type that show
    // asks for. Changing one side alone would break the pair.
    Store().set(member_name(kind), Value::object(std::move(fn)));
}

void set_question(QuestionFn fn)
{
    Store().set(question_member, Value::object(std::move(fn)));
}

void set_message_once(Message kind, OnceFn fn)
{
    Store().set(once_member_name(kind), Value::object(std::move(fn)));
}

void set_once_reset(OnceResetFn fn)
{
    Store().set(once_reset_member, Value::object(std::move(fn)));
}

void set_select_tab(SelectTabFn fn)
{
    Store().set(select_tab_member, Value::object(std::move(fn)));
}

void set_tab_visible(SetTabVisibleFn fn)
{
    Store().set(set_tab_visible_member, Value::object(std::move(fn)));
}

void set_toggle_tab_visible(ToggleTabVisibleFn fn)
{
    Store().set(toggle_tab_visible_member, Value::object(std::move(fn)));
}

void set_process_menu_action(MenuActionFn fn)
{
    Store().set(menu_action_member, Value::object(std::move(fn)));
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

Answer msgQuestion(const QString &text)
{
    const auto fn = bound<QuestionFn>(question_member);
    // Tested before the call, so that a missing function is told apart from a user who said No.
    if (!fn)
        return Answer::Unbound;
    return fn(text) ? Answer::Yes : Answer::No;
}

bool msgInfoOnce(const QString &key, const QString &text)
{
    return show_once(Message::Info, key, text);
}

bool msgWarnOnce(const QString &key, const QString &text)
{
    return show_once(Message::Warn, key, text);
}

bool msgCriticalOnce(const QString &key, const QString &text)
{
    return show_once(Message::Critical, key, text);
}

bool msgOnceReset(const QString &key)
{
    const auto fn = bound<OnceResetFn>(once_reset_member);
    if (!fn)
        return false;
    fn(key);
    return true;
}

void selectTab(int tab)
{
    // These tab controls return nothing, so a call made while no function is bound is dropped
    // without the caller knowing.
    if (const auto fn = bound<SelectTabFn>(select_tab_member))
        fn(tab);
}

void setTabVisible(int tab, bool visible)
{
    if (const auto fn = bound<SetTabVisibleFn>(set_tab_visible_member))
        fn(tab, visible);
}

void toggleTabVisible(int tab)
{
    if (const auto fn = bound<ToggleTabVisibleFn>(toggle_tab_visible_member))
        fn(tab);
}

bool process_menu_action(const QString &action)
{
    const auto fn = bound<MenuActionFn>(menu_action_member);
    if (!fn)
        return false;
    fn(action);
    // True says that the dispatcher was called, not that it knew the action.
    return true;
}

} // namespace store_hooks
