/*
 * Runs SQL against SQLite directly and against other databases through Qt, reading each result
 * whole into memory so that rows are served from a copy and no query stays open. A connection
 * opens the database, owns the cursors it hands out and tracks whether a transaction is running; a
 * cursor prepares statements, keeps them by their text and holds the last result. On SQLite the
 * cursor works on the sqlite3 handle inside Qt's own connection, so both share one transaction.
 * Failures leave as DbError. Closing must release the cursors' statements before the database.
 * Separate functions judge a SQLite file and move it aside without a connection.
 */
#include "core/fb_db.h"

#include "core/tw_value_text.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Enough for every statement of a build step and of the look-ups; a cursor that
// sees more distinct texts than this starts its cache afresh.
constexpr qsizetype max_prepared = 64;

// Falls back from the database's own message to the driver's, then to a fixed phrase, so an error
// text is never blank.
QString error_text(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = u"unknown database error"_s;
    return text;
}

QString lost_transaction()
{
    return u"the database rolled the transaction back after an earlier error"_s;
}

// SQLite waited out its busy timeout for another connection's lock.
bool is_busy(int rc)
{
    // An extended result code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff gives 5, which is SQLITE_BUSY.
    return (rc & 0xff) == SQLITE_BUSY;
}

QString next_connection_name()
{
    // Qt registers connections by name for the whole process, and adding a name again replaces the
    // earlier connection. The atomic counter keeps names apart even between threads: tw_db_0,
    // tw_db_1 and so on.
    static std::atomic<int> counter{0};
    return u"tw_db_"_s % QString::number(counter.fetch_add(1));
}

// NULL reads as an invalid QVariant on both back ends, so "no value" is one test.
QVariant plain_value(const QVariant &v)
{
    return v.isNull() ? QVariant() : v;
}

// Qt binds a null QString as NULL, yet an empty text computed by trimming or cutting
// is often null; only an invalid QVariant means NULL here, so empty text stays text.
QVariant bind_value(const QVariant &v)
{
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QVariant(QString(u""_s));
    return v;
}

} // namespace

// The locked flag is passed on by the SQLite prepare and step failures, so a caller can tell a
// lock that outlasted the wait from a faulty statement.
DbError::DbError(const QString &message, const QString &statement, const QVariantList &params,
                 bool locked)
    : std::runtime_error(message.toStdString()), m_statement(statement), m_params(params),
      m_locked(locked)
{}

// Used for failures of the connection itself, such as opening or committing, where there is a
// QSqlError to keep but no statement.
DbError::DbError(const QString &message, const QSqlError &error)
    : std::runtime_error(message.toStdString()), m_sql_error(error)
{}

QVariant DbRow::value(const QString &name) const
{
    // An invalid result can mean three things: the cursor was made without column names, the name
    // is unknown, or the value is NULL. When two columns share a name, the first one answers.
    if (!m_names)
        return {};
    const qsizetype i = m_names->indexOf(name);
    return i < 0 ? QVariant() : m_values.value(i);
}

namespace fb_db {

QString params_text(const QVariantList &params)
{
    // A bound NULL of any type is shown as None, as the statement sees it.
    return tw_value_text::list_text(
        params, {.null_is_none = true, .containers = tw_value_text::Containers::none});
}

// Judges the file in two steps: first its leading bytes, then a real query through SQLite. The
// reason is filled in only for Unusable, and the pointer may be null.
SqliteFileState sqlite_file_state(const QString &path, QString *reason)
{
    if (!QFileInfo::exists(path))
        return SqliteFileState::Missing;
    // A file without SQLite's header is refused before SQLite sees it: SQLite would
    // delete the -wal and -shm files beside it, which belong with it when it is set
    // aside. An empty file is an empty database to SQLite.
    {
        // The inner block closes this file object before SQLite opens the same path.
        QFile file(path);
        // A path that is no regular file, or that cannot be opened for reading, skips the header
        // test and is left to SQLite below.
        if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
            const QByteArray header = file.read(16);
            if (header.isEmpty() && file.atEnd())
                return SqliteFileState::Empty;
            // The length of 16 takes in the zero byte that ends the literal, which is part of
            // SQLite's header. A file with fewer bytes than that fails the comparison too.
            if (header != QByteArray("SQLite format 3", 16)) {
                if (reason)
                    *reason = u"file is not a database"_s;
                return SqliteFileState::Unusable;
            }
        }
    }
    sqlite3 *db = nullptr;
    // No SQLITE_OPEN_CREATE: the check must not make a file where there was none.
    int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *stmt = nullptr;
    int tables = 0;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        // Opening alone reads nothing from the file. Counting the tables makes SQLite read the
        // header and the schema, so damage there shows up here.
        rc = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", -1,
                                &stmt, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            tables = sqlite3_column_int(stmt, 0);
            rc = SQLITE_OK;
        }
    }
    // The text belongs to the handle, so it is copied before finalize and close. The handle is
    // null only when SQLite could not allocate it.
    const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    // Both calls accept null, and a failed open can still leave a handle that must be closed, so
    // one clean-up serves every outcome.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        if (reason)
            *reason = message;
        return SqliteFileState::Unusable;
    }
    // Zero tables counts as empty only when the query really ran; after a failure the zero is just
    // the starting value.
    if (rc == SQLITE_OK && tables == 0)
        return SqliteFileState::Empty;
    // Other failures, such as a lock held past the one-second wait or a refused open, also end
    // here: they do not prove the file damaged, so it is not reported as one to replace.
    return SqliteFileState::Usable;
}

// Moves the database with its -wal and -shm files under one new name and returns that name. If
// x.bad is taken, x.bad.1 is tried, then x.bad.2.
QString set_aside_sqlite_file(const QString &path)
{
    const QStringList companions{QString(), u"-wal"_s, u"-shm"_s};
    // A name is free only if none of its three files exists; otherwise a leftover -wal could end
    // up beside a database it does not belong to. The link test catches dangling links, which
    // exists() reports as absent.
    const auto taken = [&](const QString &name) {
        for (const QString &suffix : companions)
            if (QFileInfo::exists(name % suffix) || QFileInfo(name % suffix).isSymLink())
                return true;
        return false;
    };
    QString target = path % u".bad"_s;
    for (int n = 1; taken(target); ++n)
        target = path % u".bad."_s % QString::number(n);
    for (const QString &suffix : companions) {
        const QString from = path % suffix;
        if (!QFileInfo::exists(from))
            continue;
        QFile file(from);
        if (!file.rename(target % suffix))
            throw DbError(u"Cannot set the database file '"_s % from % u"' aside as '"_s % target %
                          suffix % u"': "_s % file.errorString());
    }
    return target;
}

// Turns %s into ? and %% into %, leaving any other percent sign alone: "a LIKE 'x%%' AND b = %s"
// becomes "a LIKE 'x%' AND b = ?". The scan takes pairs from the left, so %%s gives %s and no
// placeholder. Quotes are not considered, so the rule holds inside literals as well.
QString mysql_placeholders(const QString &statement)
{
    QString out;
    out.reserve(statement.size());
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar ch = statement.at(i);
        if (ch == u'%' && i + 1 < statement.size()) {
            const QChar next = statement.at(i + 1);
            if (next == u's') {
                out += u'?';
                ++i;
                continue;
            }
            if (next == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

} // namespace fb_db

// ---------------------------------------------------------------- DbCursor

DbCursor::DbCursor(DbConnection *connection, bool named_columns)
    : m_connection(connection), m_named(named_columns)
{}

// The reference points into the cache, so use it before the next call, which may clear or extend
// the cache. The parameters serve only the error report, and a text that fails to prepare is not
// stored.
QSqlQuery &DbCursor::prepared(const QString &text, const QVariantList &params)
{
    auto it = m_prepared.find(text);
    if (it != m_prepared.end())
        return it.value();
    if (m_prepared.size() >= max_prepared)
        m_prepared.clear();
    QSqlQuery query(m_connection->database());
    // Rows are read once, front to back, so the driver need not keep them for going back. Qt wants
    // this set before the query is prepared.
    query.setForwardOnly(true);
    if (!query.prepare(text))
        throw DbError(error_text(query.lastError()), text, params);
    return m_prepared.insert(text, std::move(query)).value();
}

// The old result is dropped before anything can fail, so a failed statement never leaves earlier
// rows to be fetched. A row count of -1 stands until a result is known.
void DbCursor::execute(const QString &statement, const QVariantList &params)
{
    m_rows.clear();
    m_next = 0;
    m_rowcount = -1;
    if (!m_connection || !m_connection->is_open())
        throw DbError(u"the database connection is closed"_s, statement, params);

    if (m_connection->is_sqlite()) {
        m_statement = statement;
        // Once SQLite has ended the transaction itself, each further write would be committed on
        // its own. Statements are therefore refused until commit() or rollback() clears the state.
        if (m_connection->transaction_lost())
            throw DbError(lost_transaction(), statement, params);
        execute_sqlite(statement, params);
        return;
    }

    // Without parameters the text goes out exactly as given and is not cached; percent signs are
    // not converted, so they must not be doubled here.
    if (params.isEmpty()) {
        m_statement = statement;
        QSqlQuery query(m_connection->database());
        query.setForwardOnly(true);
        if (!query.exec(statement))
            throw DbError(error_text(query.lastError()), statement, params);
        read_result(query);
        return;
    }

    m_statement = m_connection->is_mysql() ? fb_db::mysql_placeholders(statement) : statement;
    QSqlQuery &query = prepared(m_statement, params);
    for (qsizetype i = 0; i < params.size(); ++i)
        query.bindValue(static_cast<int>(i), bind_value(params.at(i)));
    if (!query.exec()) {
        const QString reason = error_text(query.lastError());
        // The query stays in the cache, so it is released here to be ready for another run.
        query.finish();
        throw DbError(reason, m_statement, params);
    }
    read_result(query);
}

void DbCursor::read_result(QSqlQuery &query)
{
    if (query.isSelect()) {
        const QSqlRecord record = query.record();
        QStringList names;
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
        // All rows of a result share one list of names.
        auto shared = std::make_shared<const QStringList>(names);
        const int columns = record.count();
        while (query.next()) {
            QVariantList values;
            values.reserve(columns);
            for (int i = 0; i < columns; ++i)
                values << plain_value(query.value(i));
            m_rows.emplace_back(m_named ? shared : nullptr, std::move(values));
        }
        // next() returns false both at the end and on an error, so only this test tells a complete
        // result from a broken one. Rows already read are dropped with it.
        if (query.lastError().isValid()) {
            const QString reason = error_text(query.lastError());
            query.finish();
            m_rows.clear();
            throw DbError(reason, m_statement);
        }
        m_rowcount = static_cast<qsizetype>(m_rows.size());
    } else {
        m_rowcount = query.numRowsAffected();
    }
    query.finish();
}

std::optional<DbRow> DbCursor::fetchone()
{
    if (m_next >= m_rows.size())
        return std::nullopt;
    // The row is copied and stays in the buffer; only the position moves on.
    return m_rows[m_next++];
}

// Gives the rows not yet fetched: with three rows and one fetchone() before, it returns two. A
// second call returns none.
std::vector<DbRow> DbCursor::fetchall()
{
    std::vector<DbRow> out;
    if (m_next < m_rows.size())
        out.assign(m_rows.begin() + static_cast<std::ptrdiff_t>(m_next), m_rows.end());
    m_next = m_rows.size();
    return out;
}

// Looks at the last statement used, then in the cache, and only then compiles. The cursor owns
// what it returns until the cache is emptied or release() runs, so callers must not finalize it.
sqlite3_stmt *DbCursor::sqlite_prepared(const QString &text, const QVariantList &params)
{
    // A step sends one statement many times in a row.
    if (m_last_stmt && text == m_last_text)
        return m_last_stmt;
    if (sqlite3_stmt *stmt = m_sqlite_prepared.value(text)) {
        m_last_text = text;
        m_last_stmt = stmt;
        return stmt;
    }
    sqlite3 *handle = m_connection->sqlite_handle();
    if (!handle)
        throw DbError(u"the database connection is closed"_s, text, params);
    if (m_sqlite_prepared.size() >= max_prepared) {
        for (sqlite3_stmt *old : std::as_const(m_sqlite_prepared))
            sqlite3_finalize(old);
        m_sqlite_prepared.clear();
        // This pointer may refer to a statement just finalized. It must be null before the compile
        // below, which can throw and would otherwise leave it for the next call to use.
        m_last_stmt = nullptr;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(handle, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(stmt);
        throw DbError(reason, text, params, is_busy(rc));
    }
    if (!stmt) // only blanks or a comment: nothing to run
        throw DbError(u"the statement is empty"_s, text, params);
    m_sqlite_prepared.insert(text, stmt);
    m_last_text = text;
    m_last_stmt = stmt;
    return stmt;
}

// Binds, steps through all rows and resets the statement, so that the cached statement is idle
// again when this returns or throws.
void DbCursor::execute_sqlite(const QString &statement, const QVariantList &params)
{
    sqlite3_stmt *stmt = sqlite_prepared(statement, params);
    sqlite3 *handle = sqlite3_db_handle(stmt);
    const int expected = sqlite3_bind_parameter_count(stmt);
    // SQLite treats an unbound placeholder as NULL without complaint, so a wrong count has to be
    // caught here.
    if (expected != params.size()) {
        throw DbError(u"the statement has "_s % QString::number(expected) %
                          u" placeholders but "_s % QString::number(params.size()) %
                          u" values were given"_s,
                      statement, params);
    }
    int rc = SQLITE_OK;
    m_bound.clear();
    // There is at most one entry per placeholder, so the list never grows while SQLite holds
    // pointers to the bytes.
    m_bound.reserve(static_cast<size_t>(expected));
    for (int i = 0; i < expected && rc == SQLITE_OK; ++i) {
        const QVariant &v = params.at(i);
        // SQLite numbers placeholders from 1, the list counts from 0.
        const int pos = i + 1;
        // A null QString is let through to the text case below, where it binds as empty text, as
        // bind_value does for the Qt path.
        if (!v.isValid() || (v.isNull() && v.typeId() != QMetaType::QString)) {
            rc = sqlite3_bind_null(stmt, pos);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, pos, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt, pos, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, pos, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            // These bytes die at the end of this case, before the statement runs, so SQLite is
            // told to make its own copy.
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob64(stmt, pos, bytes.constData(),
                                     static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Text, a null QString included, binds as text. The bytes stay alive in
            // m_bound until the statement has run, so SQLite need not copy them.
            m_bound.push_back(v.toString().toUtf8());
            const QByteArray &utf8 = m_bound.back();
            // A null pointer would bind NULL instead of empty text.
            rc = sqlite3_bind_text64(stmt, pos, utf8.isNull() ? "" : utf8.constData(),
                                     static_cast<sqlite3_uint64>(utf8.size()), SQLITE_STATIC,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_clear_bindings(stmt);
        m_bound.clear();
        throw DbError(reason, statement, params);
    }

    const int columns = sqlite3_column_count(stmt);
    std::shared_ptr<const QStringList> names;
    if (m_named && columns > 0) {
        QStringList list;
        for (int i = 0; i < columns; ++i)
            list << QString::fromUtf8(sqlite3_column_name(stmt, i));
        names = std::make_shared<const QStringList>(list);
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantList values;
        values.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            // SQLite types belong to values and not to columns, so the type is asked anew for
            // every row.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                values << QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT:
                values << QVariant(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_TEXT:
                // The explicit length keeps text that contains zero characters whole.
                values << QVariant(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                      sqlite3_column_bytes(stmt, i)));
                break;
            case SQLITE_BLOB:
                values << QVariant(
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                               sqlite3_column_bytes(stmt, i)));
                break;
            default:
                values << QVariant();
            }
        }
        m_rows.emplace_back(names, std::move(values));
    }
    // The loop also ends on an error. The message is copied before the reset, and the rows read so
    // far are discarded so that no partial result can be fetched.
    if (rc != SQLITE_DONE) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_bound.clear();
        m_rows.clear();
        throw DbError(reason, statement, params, is_busy(rc));
    }
    // A statement with columns reports the rows it gave, even if none. For the others SQLite's
    // figure covers the latest INSERT, UPDATE or DELETE, so it says nothing about a CREATE or
    // DROP.
    m_rowcount = columns > 0 ? static_cast<qsizetype>(m_rows.size()) : sqlite3_changes(handle);
    // A reset statement holds no lock, so a DROP or a COMMIT can follow.
    sqlite3_reset(stmt);
    // The bindings point into m_bound, so they are cleared before the bytes are freed.
    sqlite3_clear_bindings(stmt);
    m_bound.clear();
}

DbCursor::~DbCursor()
{
    release();
}

// Runs from close() and again from the destructor; the second run finds empty caches and does
// nothing.
void DbCursor::release()
{
    for (sqlite3_stmt *stmt : std::as_const(m_sqlite_prepared))
        sqlite3_finalize(stmt);
    m_sqlite_prepared.clear();
    m_last_stmt = nullptr;
    m_last_text.clear();
    m_prepared.clear();
    m_rows.clear();
    m_next = 0;
}

// ---------------------------------------------------------------- DbConnection

DbConnection::DbConnection(Kind kind, const QString &name) : m_kind(kind), m_name(name) {}

DbConnection::~DbConnection()
{
    close();
}

// Always throws. It reads the connection's last error, so call it before anything else uses the
// connection.
void DbConnection::raise(const QString &what) const
{
    const QSqlError error = m_db.lastError();
    throw DbError(what % u": "_s % error_text(error), error);
}

std::unique_ptr<DbConnection> DbConnection::open_sqlite(const QString &file, int busy_timeout_ms)
{
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s))
        throw DbError(u"The Qt SQLite driver (QSQLITE) is not installed"_s);
    std::unique_ptr<DbConnection> conn(new DbConnection(Kind::SQLite, next_connection_name()));
    conn->m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, conn->m_name);
    conn->m_db.setDatabaseName(file);
    // Qt reads connect options only when opening, so they must be set before open().
    conn->m_db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s % QString::number(busy_timeout_ms));
    // When this throws, the destructor calls close(), which takes the registered name out of Qt
    // again.
    if (!conn->m_db.open())
        conn->raise(u"Cannot open the SQLite database '"_s % file % u"'"_s);

    // WAL lets the application keep reading the committed tables while a build
    // writes; the setting stays with the file, so readers get it too.
    conn->m_sqlite = conn->sqlite_handle();
    QSqlQuery query(conn->m_db);
    if (!query.exec(u"PRAGMA journal_mode=WAL"_s))
        throw DbError(u"Cannot set WAL journal mode on '"_s % file % u"': "_s %
                      error_text(query.lastError()));
    query.finish();
    return conn;
}

std::unique_ptr<DbConnection> DbConnection::open_mysql(const QString &database, const QString &user,
                                                       const QString &password, const QString &host)
{
    if (!QSqlDatabase::isDriverAvailable(u"QMYSQL"_s))
        throw DbError(u"The Qt MySQL driver (QMYSQL) is not installed"_s);
    std::unique_ptr<DbConnection> conn(new DbConnection(Kind::MySQL, next_connection_name()));
    conn->m_db = QSqlDatabase::addDatabase(u"QMYSQL"_s, conn->m_name);
    conn->m_db.setHostName(host);
    conn->m_db.setDatabaseName(database);
    conn->m_db.setUserName(user);
    conn->m_db.setPassword(password);
    QStringList options{u"MYSQL_OPT_CONNECT_TIMEOUT=10"_s};
    const QString socket = qEnvironmentVariable("MYSQL_UNIX_PORT");
    // On localhost the MySQL client uses a Unix socket, and this variable can name a different
    // one. For another host it has no bearing and is left out.
    if (host == u"localhost"_s && !socket.isEmpty())
        options << u"UNIX_SOCKET="_s % socket;
    conn->m_db.setConnectOptions(options.join(u';'));
    // The message names the database and the user, never the password.
    if (!conn->m_db.open())
        conn->raise(u"Cannot connect to the MySQL database '"_s % database % u"' on "_s % host %
                    u" as '"_s % user % u"'"_s);
    return conn;
}

DbCursor *DbConnection::cursor(bool named_columns)
{
    // The connection keeps each cursor until close(), which destroys them all; the returned
    // pointer must not be deleted, nor used after that.
    m_cursors.push_back(std::make_unique<DbCursor>(this, named_columns));
    return m_cursors.back().get();
}

void DbConnection::begin()
{
    if (!m_db.transaction())
        raise(u"Cannot begin a transaction"_s);
    // Set only after the start succeeded, because transaction_lost() trusts this flag.
    m_in_transaction = true;
}

void DbConnection::commit()
{
    if (transaction_lost()) {
        m_in_transaction = false;
        throw DbError(u"Cannot commit: "_s % lost_transaction());
    }
    // If the commit fails, for instance on a lock, the flag stays set, so the caller can still
    // roll back.
    if (!m_db.commit())
        raise(u"Cannot commit"_s);
    m_in_transaction = false;
}

void DbConnection::rollback()
{
    // A transaction that SQLite has rolled back itself is already undone; a second
    // rollback would fail with "no transaction is active" and hide the error that
    // ended it.
    if (transaction_lost()) {
        m_in_transaction = false;
        return;
    }
    const bool ok = m_db.rollback();
    m_in_transaction = false;
    if (!ok)
        raise(u"Cannot roll back"_s);
}

bool DbConnection::transaction_lost() const
{
    // SQLite leaves autocommit mode while a transaction is open. Autocommit being on although
    // begin() succeeded means that SQLite rolled back itself, as it may on a full disk. On MySQL
    // m_sqlite is null and the answer is always false.
    return m_in_transaction && m_sqlite && sqlite3_get_autocommit(m_sqlite) != 0;
}

sqlite3 *DbConnection::sqlite_handle() const
{
    if (!is_sqlite() || !m_db.isOpen())
        return nullptr;
    const QVariant v = m_db.driver()->handle();
    // The type name is checked before the cast, since the driver hands its handle over in an
    // untyped way. The variant stores the pointer itself, hence the extra dereference below.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

void DbConnection::close()
{
    // An empty name marks a closed connection, so a repeated call, such as the destructor's, does
    // nothing.
    if (m_name.isEmpty())
        return;
    // Statements must be finalized while the database is still open; SQLite will not fully close a
    // connection that has some left.
    for (auto &cursor : m_cursors)
        cursor->release();
    m_cursors.clear();
    if (m_db.isOpen()) {
        // An uncommitted transaction is dropped, never half-kept.
        if (m_in_transaction && !transaction_lost())
            m_db.rollback();
        m_db.close();
    }
    m_sqlite = nullptr;
    // Qt warns that a connection is still in use if a QSqlDatabase refers to it at removal, so the
    // member is emptied first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}
