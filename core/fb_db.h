#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The database layer under FB and the table builder: one connection on either back
// end and its cursors. Both back ends take the same statement text: "?" placeholders
// on SQLite (what fix_query makes of "%s"), "%s" placeholders on MySQL, as a Python
// DB-API driver would take them, so that a statement is written once.

// A failure of the database: cannot connect, a statement the back end refuses.
class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &statement = {}, const QVariantList &params = {},
            bool locked = false);
    // A failure of the connection itself, with the error that Qt's driver gave.
    DbError(const QString &message, const QSqlError &error);
    const QString &statement() const { return m_statement; }
    const QVariantList &params() const { return m_params; }
    QString message() const { return QString::fromUtf8(what()); }
    // The driver's error of a failed connection or transaction; of type NoError
    // when the failure did not come from the driver.
    const QSqlError &sql_error() const { return m_sql_error; }
    // The statement waited out the busy timeout for another connection's lock on the
    // SQLite file: nothing was wrong with the statement itself.
    bool locked() const { return m_locked; }

private:
    QString m_statement;
    QVariantList m_params;
    QSqlError m_sql_error;
    bool m_locked = false;
};

// One row of a result. A row of the named-column cursor is also addressable by
// column name; a name that the result does not have gives an invalid QVariant.
class DbRow {
public:
    DbRow() = default;
    DbRow(std::shared_ptr<const QStringList> names, QVariantList values)
        : m_names(std::move(names)), m_values(std::move(values))
    {}
    qsizetype size() const { return m_values.size(); }
    QVariant value(qsizetype i) const { return m_values.value(i); }
    QVariant value(const QString &name) const;
    QVariant operator[](qsizetype i) const { return value(i); }
    QVariant operator[](const QString &name) const { return value(name); }
    const QVariantList &values() const { return m_values; }
    QStringList names() const { return m_names ? *m_names : QStringList(); }

private:
    std::shared_ptr<const QStringList> m_names;
    QVariantList m_values;
};

class DbConnection;

// A cursor on a connection. Every cursor of a connection works inside the
// connection's one transaction, so a row written through one is seen by the other
// before the commit. A result is read whole when the statement runs: an open result
// would block the next statement on MySQL and a DROP of its table on SQLite.
class DbCursor {
public:
    DbCursor(DbConnection *connection, bool named_columns);
    DbCursor(const DbCursor &) = delete;
    DbCursor &operator=(const DbCursor &) = delete;

    // Runs one statement; with a non-empty parameter list the statement is prepared
    // (once per text, then reused) and the values are bound, otherwise it is sent as
    // it stands. An invalid QVariant binds NULL; any text, even a null QString,
    // binds as text. Throws DbError when the back end refuses it.
    void execute(const QString &statement, const QVariantList &params = {});

    std::optional<DbRow> fetchone();
    std::vector<DbRow> fetchall();
    // Rows of the latest SELECT, or the rows that the latest other statement changed.
    qsizetype rowcount() const { return m_rowcount; }
    // The latest statement as sent to the back end, for error reports.
    const QString &statement() const { return m_statement; }
    bool named_columns() const { return m_named; }
    DbConnection *connection() const { return m_connection; }

    // Drops the prepared statements, before the connection closes.
    void release();
    ~DbCursor();

private:
    QSqlQuery &prepared(const QString &text, const QVariantList &params);
    void read_result(QSqlQuery &query);
    // SQLite runs on the connection's own sqlite3 handle: the same connection and
    // transaction as Qt's, without the per-statement cost of QSqlQuery, which
    // would make the table builder several times slower than a bare bulk load.
    void execute_sqlite(const QString &statement, const QVariantList &params);
    sqlite3_stmt *sqlite_prepared(const QString &text, const QVariantList &params);

    DbConnection *m_connection;
    bool m_named;
    QHash<QString, QSqlQuery> m_prepared;
    QHash<QString, sqlite3_stmt *> m_sqlite_prepared;
    QString m_last_text;
    sqlite3_stmt *m_last_stmt = nullptr;
    std::vector<QByteArray> m_bound;
    std::vector<DbRow> m_rows;
    size_t m_next = 0;
    qsizetype m_rowcount = -1;
    QString m_statement;
};

// One open connection to the SQLite file or to the MySQL database, with the cursors
// made on it. Closing (or destroying) it drops its cursors first.
class DbConnection {
public:
    enum class Kind { SQLite, MySQL };

    // Opens (and creates when missing) the SQLite file, in WAL journal mode and with a
    // busy timeout, so that a build writing the file does not lock readers out and a
    // reader waits for a writer rather than failing.
    static std::unique_ptr<DbConnection> open_sqlite(const QString &file,
                                                     int busy_timeout_ms = 10000);
    // Opens the MySQL database on the local server. "localhost" is the socket; when
    // MYSQL_UNIX_PORT names one, that socket is used.
    static std::unique_ptr<DbConnection>
    open_mysql(const QString &database, const QString &user, const QString &password,
               const QString &host = QStringLiteral("localhost"));
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    Kind kind() const { return m_kind; }
    bool is_sqlite() const { return m_kind == Kind::SQLite; }
    bool is_mysql() const { return m_kind == Kind::MySQL; }
    bool is_open() const { return m_db.isOpen(); }

    // A new cursor owned by the connection.
    DbCursor *cursor(bool named_columns);

    // Explicit transactions; each throws DbError when the back end refuses. After a
    // full disk or an I/O error SQLite may roll the whole transaction back itself:
    // the transaction is then lost, every statement is refused until rollback()
    // (which has nothing left to undo and so does not fail) or commit() (which fails,
    // saying so), since it would otherwise run on its own outside the transaction.
    void begin();
    void commit();
    void rollback();
    bool in_transaction() const { return m_in_transaction; }
    bool transaction_lost() const;

    // The raw SQLite handle (the escape hatch for custom functions and hot paths);
    // nullptr on MySQL.
    sqlite3 *sqlite_handle() const;

    void close();
    QSqlDatabase &database() { return m_db; }
    const QString &connection_name() const { return m_name; }

private:
    DbConnection(Kind kind, const QString &name);
    void raise(const QString &what) const;

    Kind m_kind;
    QString m_name;
    QSqlDatabase m_db;
    std::vector<std::unique_ptr<DbCursor>> m_cursors;
    bool m_in_transaction = false;
    // The open SQLite handle, kept so that the check for a lost transaction before
    // each statement costs no driver call.
    sqlite3 *m_sqlite = nullptr;
};

namespace fb_db {
// What a file at a database's path is good for. Missing: no file. Empty: a database
// without a single table (what a first build that never finished leaves). Unusable:
// SQLite refuses it as no database or as a damaged one. A file that cannot be
// checked now (another connection's lock, no permission) counts as Usable: that is
// no sign of damage, and opening it gives the real reason.
enum class SqliteFileState { Missing, Empty, Usable, Unusable };
// The state of the file, with SQLite's reason in *reason for an unusable one.
SqliteFileState sqlite_file_state(const QString &path, QString *reason = nullptr);
// Renames the file, and its -wal and -shm files with it, to the first free name of
// "<path>.bad", "<path>.bad.1", "<path>.bad.2", ..., so that a new database can be
// made in its place and the old one is kept for whoever wants to look at it. Gives
// the new name; throws DbError naming the file when a rename fails.
QString set_aside_sqlite_file(const QString &path);

// The text of a parameter list as error reports show it: ['a', 1, None].
QString params_text(const QVariantList &params);
// MySQL placeholders of the DB-API form turned into the server's: "%s" becomes "?"
// and "%%" a single "%".
QString mysql_placeholders(const QString &statement);
} // namespace fb_db
