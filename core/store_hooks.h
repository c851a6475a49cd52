#pragma once

#include <QString>

#include <functional>

// The functions that the graphical start-up binds as Store members: the message
// boxes and the main-tab controls. A command tool never binds them and a test may
// bind recorders, so every caller goes through the helpers below, which do nothing
// while a member is unset.
namespace store_hooks {

// msgInfo, msgWarn, msgCritical: one rich text, shown in a modal box.
using MessageFn = std::function<void(const QString &text)>;
// selectTab: an MT identifier.
using SelectTabFn = std::function<void(int tab)>;
// setTabVisible: an MT identifier and a flag.
using SetTabVisibleFn = std::function<void(int tab, bool visible)>;

void set_message(const QString &member, MessageFn fn);
void set_select_tab(SelectTabFn fn);
void set_tab_visible(SetTabVisibleFn fn);

void msgInfo(const QString &text);
void msgWarn(const QString &text);
void msgCritical(const QString &text);
void selectTab(int tab);
void setTabVisible(int tab, bool visible);

} // namespace store_hooks
