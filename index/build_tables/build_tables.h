#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <source_location>
#include <stdexcept>
#include <vector>

class Config;
class DbConnection;
class DbCursor;
class Services;

namespace build_tables {

// The table builder. args[0] is the command name, the options follow. Returns the
// exit status of the run.
int main(const QStringList &args);

// The help listing, as "--help" prints it.
QString help_text();

// One step of a run: the flag that names it and, for the YouTube step, whether it
// lists the titles it does not find (only in a run of its own flag).
struct PlannedStep {
    QString flag;
    bool list_missing = false;
    bool operator==(const PlannedStep &) const = default;
};
// The steps of a run in order, from "--all" and the single flags given (by long
// name, without dashes; other flags are ignored).
std::vector<PlannedStep> plan_steps(bool all, const QStringList &flags);

// A schema statement (CREATE, DROP, ALTER, CREATE INDEX) that the database refused:
// the run cannot build a sound database, so it ends with status 1 and, on SQLite,
// leaves the previous database as it was.
class SchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The books that a titles_distinct step read, kept for the titles step of the same
// run (index/build_tables/title_tables.cpp).
struct KeptBooks;
// The database ended the run on its own terms: another build held the SQLite file's
// lock past the busy timeout, or SQLite rolled the run's transaction back itself
// after a full disk or an I/O error. Either way nothing of the run was written, and
// the previous database stands.
class DatabaseGaveUp : public std::runtime_error {
public:
    enum class Reason { Locked, TransactionLost };
    DatabaseGaveUp(Reason reason, const std::string &what)
        : std::runtime_error(what), m_reason(reason)
    {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// What every table step works with: the plain cursor `c` for its statements, the
// named-column cursor `dc` for the rows it reads, the connection, and the run's
// `execute`, which reports and counts what the database refuses.
class BuildRun {
public:
    BuildRun(DbConnection *connection, DbCursor *c, DbCursor *dc);

    DbConnection *connection() const { return m_connection; }
    DbCursor *c() const { return m_c; }
    DbCursor *dc() const { return m_dc; }
    bool mysql() const;

    // Sends the statement, with its parameters when there are any, through the
    // statement wrapper of bt_execute: a refused statement is reported on standard
    // error in four lines (kind and message, the statement, the values, the caller's
    // function and line) and counted. A refused schema statement then throws
    // SchemaError, a refusal that ends the transaction or that met another build's
    // lock DatabaseGaveUp; a refused row is counted and the step goes on.
    void execute(DbCursor *cursor, const QString &txt, const QVariantList &data = {},
                 std::source_location where = std::source_location::current());
    // The end of a step. On MySQL it commits; on SQLite the whole run is one
    // transaction, committed by the run at its end, so that a failed or killed
    // build leaves the previous database exactly as it was.
    void commit();

    // The statements refused since this run began, through execute() or through the
    // jobs that use bt_execute directly, schema statements not counted; and the first
    // few reasons ("{kind}: {message}").
    int refused_rows() const;
    QStringList refused_reasons() const;

    // The run's book cache: made by the first step that keeps books, gone with the
    // run.
    std::shared_ptr<KeptBooks> &kept_books() { return m_kept_books; }

private:
    DbConnection *m_connection;
    DbCursor *m_c;
    DbCursor *m_dc;
    int m_failures_before = 0;
    qsizetype m_reasons_before = 0;
    int m_schema_failures = 0;
    std::shared_ptr<KeptBooks> m_kept_books;
};

// The services of an index tool, started on its two directories, with the path of
// the executable for the converters it starts and, on MySQL (the driver set first),
// the login settings in the configuration's table. Returns the configuration.
Config &start_services(Services &services, const QString &confdir, const QString &userdatadir,
                       bool mysql);

// The configuration steps that every tool of the index runs before it opens the
// database: the configuration directory is checked, the file read, this host's
// subsection checked, the settings resolved and the directory's content checked.
// A failed check prints its heading on standard error and its findings on standard
// output, and gives false.
bool read_configuration(Config &conf);

} // namespace build_tables
