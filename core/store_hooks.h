#pragma once

#include <QString>

#include <functional>

// The functions that the graphical start-up binds as Store members: the three
// message boxes and the main-tab controls. A command tool never binds them, so a
// call there does nothing and the tool prints its own lines; a test binds
// recorders. Every caller and every binder goes through the typed functions below,
// which are the only code that knows the members' names.
namespace store_hooks {

// msgInfo, msgWarn, msgCritical: one rich text, shown in a modal box.
using MessageFn = std::function<void(const QString &text)>;
// selectTab: an MT identifier.
using SelectTabFn = std::function<void(int tab)>;
// setTabVisible: an MT identifier and a flag.
using SetTabVisibleFn = std::function<void(int tab, bool visible)>;

// The three message boxes, for the code that binds them.
enum class Message { Info, Warn, Critical };

// Binding an empty function unbinds the member.
void set_message(Message kind, MessageFn fn);
void set_select_tab(SelectTabFn fn);
void set_tab_visible(SetTabVisibleFn fn);

// Each shows the text and returns true, or returns false, having done nothing,
// while no function is bound; a caller that must be heard then prints the text.
bool msgInfo(const QString &text);
bool msgWarn(const QString &text);
bool msgCritical(const QString &text);

void selectTab(int tab);
void setTabVisible(int tab, bool visible);

} // namespace store_hooks
