#pragma once

// The Reports menu's database reports: a report key ("all", "database",
// "title-count-src", ...) runs its report or reports and sends the rows to the
// Reports table.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class DbCursor;
class QStandardItem;

namespace fb_menu_stats {

// Selects the Reports tab and makes it visible, runs the report(s) of the key and
// emits sig_update_reports_table once with the rows. A report that fails shows a
// warning box and leaves its error line in the Reports table; nothing is thrown.
void do_menu_stats(const QString &report);

// One row of a report: the name and value texts, and whether the name is the
// report's heading (sent as a heading cell, see getTitle).
struct ReportRow {
    QString name;
    QString value;
    bool heading = false;

    bool operator==(const ReportRow &) const = default;
};

// The report keys of the Reports menu, "all" first, then the twelve reports in
// the order "all" runs them.
QStringList report_keys();

// The rows of the key's report(s), read through the cursor; a key that names no
// report gives no rows. A failing statement throws DbError.
std::vector<ReportRow> report_rows(const QString &report, DbCursor *cursor);

// A new heading cell (the caller owns it): the text in the application's default
// font at 10 points, bold.
QStandardItem *getTitle(const QString &text);

// A title count over a page count as a whole percentage, an exact half going to
// the even neighbour (3 titles on 24 pages: 12.5 gives 12). Exact integer work, so
// that both back ends show the same text for the same counts.
qint64 coverage_percent(qint64 titles, qint64 pages);

} // namespace fb_menu_stats
