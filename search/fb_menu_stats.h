#pragma once

// The Reports menu's database reports: a report key ("all", "database",
// "title-count-src", ...) runs its report or reports and sends the rows to the
// Reports table.

#include <QString>

namespace fb_menu_stats {

// Selects the Reports tab and makes it visible, runs the report(s) of the key and
// emits sig_update_reports_table once with the rows.
void do_menu_stats(const QString &report);

} // namespace fb_menu_stats
