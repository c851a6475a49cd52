#pragma once

#include <QString>

#include <functional>

// The functions that the graphical start-up binds as Store members: the message
// boxes (plain, question and show-once) and the main-tab controls. A command tool
// never binds them, so a call there does nothing and the tool prints its own lines;
// a test binds recorders. Every caller and every binder goes through the typed
// functions below, which are the only code that knows the members' names.
namespace store_hooks {

// msgInfo, msgWarn, msgCritical: one rich text, shown in a modal box.
using MessageFn = std::function<void(const QString &text)>;
// msgQuestion: one rich text, asked in a modal box with Yes and No; true when the
// user answered Yes (any other way of closing the box declines).
using QuestionFn = std::function<bool(const QString &text)>;
// msgInfoOnce, msgWarnOnce, msgCriticalOnce: a key and a rich text, shown as the
// plain box of the same kind unless a box with that key was shown before, in this
// run or an earlier one.
using OnceFn = std::function<void(const QString &key, const QString &text)>;
// msgOnceReset: forgets that the key was shown; an empty key forgets every key.
using OnceResetFn = std::function<void(const QString &key)>;
// selectTab: an MT identifier.
using SelectTabFn = std::function<void(int tab)>;
// setTabVisible: an MT identifier and a flag.
using SetTabVisibleFn = std::function<void(int tab, bool visible)>;
// toggleTabVisible: an MT identifier.
using ToggleTabVisibleFn = std::function<void(int tab)>;
// process_menu_action: the dispatcher of the menu actions, given one action
// identifier. The shell binds it; the action slot of the menu reaches it here,
// because the action slots sit in a layer below the menus.
using MenuActionFn = std::function<void(const QString &action)>;

// The three kinds of box, plain and show-once, for the code that binds them.
enum class Message { Info, Warn, Critical };

// Binding an empty function unbinds the member.
void set_message(Message kind, MessageFn fn);
void set_question(QuestionFn fn);
void set_message_once(Message kind, OnceFn fn);
void set_once_reset(OnceResetFn fn);
void set_select_tab(SelectTabFn fn);
void set_tab_visible(SetTabVisibleFn fn);
void set_toggle_tab_visible(ToggleTabVisibleFn fn);
void set_process_menu_action(MenuActionFn fn);

// Each shows the text and returns true, or returns false, having done nothing,
// while no function is bound; a caller that must be heard then prints the text.
bool msgInfo(const QString &text);
bool msgWarn(const QString &text);
bool msgCritical(const QString &text);

// The answer to a question. A caller goes on only on Yes, so an unbound member
// declines as No does; Unbound tells a caller that wants to say so itself.
enum class Answer { Unbound, Yes, No };
Answer msgQuestion(const QString &text);

// As msgInfo and its kin, for the show-once boxes: true when a function is bound
// (whether or not the key let the box show).
bool msgInfoOnce(const QString &key, const QString &text);
bool msgWarnOnce(const QString &key, const QString &text);
bool msgCriticalOnce(const QString &key, const QString &text);
// Without a key (or with an empty one) every key is forgotten.
bool msgOnceReset(const QString &key = {});

void selectTab(int tab);
void setTabVisible(int tab, bool visible);
void toggleTabVisible(int tab);
// Carries out the menu action; false, having done nothing, while no dispatcher is
// bound.
bool process_menu_action(const QString &action);

} // namespace store_hooks
