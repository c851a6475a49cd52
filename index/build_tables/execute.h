#pragma once

#include "core/fb_db.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <source_location>

// The statement wrapper of the table builder and its jobs. A statement that the
// database refuses does not end a build: it is reported on standard error, with
// the function and line that sent it, and the step goes on with its next
// statement. The failures are counted, so that a caller (or a test) can tell a
// clean run from one that only looked like it.
namespace build_tables {

// Sends the statement through the cursor, with its parameters when the list is not
// empty and without them otherwise. On a failure writes the four-line report on
// standard error, each line flushed:
//            ERROR on execute(), type: {kind}, value: {message}
//       Txt: {statement}           (as sent, MySQL's "%s" made "?")
//       Data: {parameters}             (only when there were any)
//       Called from: {function}, line: {line}
// and returns false; true when the statement ran.
bool execute(DbCursor &c, const QString &sql, const QVariantList &params = {},
             std::source_location where = std::source_location::current());

// What the database said when it refused a statement.
struct Refusal {
    QString kind;
    QString message;
    // Another connection held the SQLite file's lock past the busy timeout.
    bool locked = false;
};
// The same, for a caller that acts on the refusal itself (the table builder ends
// its run when a schema statement is refused): the report is written and counted
// as above, and the refusal handed back; nothing when the statement ran.
std::optional<Refusal> send(DbCursor &c, const QString &sql, const QVariantList &params,
                            std::source_location where);

// The bare name of the function that a source location names: GCC gives the whole
// signature ("int ns::build(DbCursor&)", lambdas as "...::<lambda()>"), the report
// wants only "build".
QString caller_name(const char *function_name);

// Failures reported since the process began (or since reset()).
int failure_count();
// The first reasons, "{kind}: {message}", at most max_kept_reasons of them.
inline constexpr int max_kept_reasons = 10;
QStringList failure_reasons();
void reset();

} // namespace build_tables

// The steps call it as plain execute(...).
using build_tables::execute;
