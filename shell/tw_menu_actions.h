#pragma once

// The dispatcher of the menu entries: given the action identifier that an entry
// sent, it carries the entry out and returns once the work has been done or started.
// It keeps nothing between calls. The menu's action slot reaches it through the
// Store (store_hooks::process_menu_action), which the main window binds.

#include <QString>
#include <QStringList>

#include <optional>

namespace tw_menu_actions {

void process_menu_action(const QString &action);

// The command line that a Database or Index Management entry runs (for the audio
// scan, its first one); nothing for any other identifier.
std::optional<QStringList> command_line(const QString &action);

// The line printed for an identifier that no entry sends.
QString unexpected_line(const QString &action);

// The question that comes before the audio scan.
QString audio_scan_question();

} // namespace tw_menu_actions
