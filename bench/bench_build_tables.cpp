// The table builder benchmark. On a synthetic data set whose raw indexes the
// converters have turned into Music-Index files (bench/run.sh does both), it times
//
//   1. the whole command `tarnwick_qt build_tables --all` (process start, every
//      step, reading the book files, the look-ups, the indexes, the commit), and
//   2. a bare bulk load of the same rows into a new SQLite file through the sqlite3
//      C API: the builder's own schema, one prepared INSERT per table, all rows in
//      one transaction, the builder's indexes, the same journal mode and page cache,
//
// in the same run, and prints both figures and their ratio. One sample of each varies
// by tenths of the ratio on a shared machine, so each side runs several times (5 by
// default), the two alternating so that a slow spell of the machine falls on both,
// and the medians are compared. The rows of the bulk load are read from the database
// the builder has just written, so both hold exactly the same content. Before the
// clock starts, the first-run code completes the configuration directory as a first
// start would.
//
//   bench_build_tables --set DIR --exe TARNWICK_QT [--runs N] [--keep-log FILE]

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"
#include "resources/tw_resources_rc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using Value = std::variant<std::monostate, long long, double, std::string>;

struct Table {
    std::string name;
    std::string create;
    int columns = 0;
    std::vector<Value> values; // row after row
};

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "ERROR: %s\n", what.c_str());
    std::exit(1);
}

void exec(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        fail(sql + ": " + text);
    }
}

sqlite3 *open_db(const std::string &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        fail("cannot open " + path);
    return db;
}

// Every table of the built database with its rows, and the index statements.
std::vector<Table> read_tables(const std::string &path, std::vector<std::string> &indexes)
{
    sqlite3 *db = open_db(path);
    std::vector<Table> tables;
    sqlite3_stmt *schema = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                       "ORDER BY rowid",
                       -1, &schema, nullptr);
    while (sqlite3_step(schema) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char *>(sqlite3_column_text(schema, 0));
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(schema, 1));
        const std::string sql = reinterpret_cast<const char *>(sqlite3_column_text(schema, 2));
        // The statistics tables are SQLite's own; the bare load makes its own by
        // ANALYZE, as the builder does.
        if (type == "table" && name.rfind("sqlite_", 0) == 0)
            continue;
        if (type == "table")
            tables.push_back({name, sql, 0, {}});
        else if (type == "index")
            indexes.push_back(sql);
    }
    sqlite3_finalize(schema);

    for (Table &t : tables) {
        sqlite3_stmt *stmt = nullptr;
        // A table without rowid (the title words) is read in its key's order.
        if (sqlite3_prepare_v2(db, ("SELECT * FROM " + t.name + " ORDER BY rowid").c_str(), -1,
                               &stmt, nullptr) != SQLITE_OK &&
            sqlite3_prepare_v2(db, ("SELECT * FROM " + t.name).c_str(), -1, &stmt, nullptr) !=
                SQLITE_OK)
            fail("cannot read " + t.name);
        t.columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < t.columns; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    t.values.emplace_back(static_cast<long long>(sqlite3_column_int64(stmt, i)));
                    break;
                case SQLITE_FLOAT:
                    t.values.emplace_back(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_TEXT:
                    t.values.emplace_back(
                        std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                    static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
                    break;
                default:
                    t.values.emplace_back(std::monostate{});
                }
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return tables;
}

// The bare load: schema, rows, indexes, one transaction. Returns the seconds.
double bulk_load(const std::string &path, const std::vector<Table> &tables,
                 const std::vector<std::string> &indexes)
{
    QFile::remove(QString::fromStdString(path));
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = open_db(path);
    exec(db, "PRAGMA journal_mode=WAL");
    // The page cache that the builder sets for its one big transaction.
    exec(db, "PRAGMA cache_size=-65536");
    exec(db, "BEGIN");
    for (const Table &t : tables) {
        exec(db, t.create);
        std::string insert = "INSERT INTO " + t.name + " VALUES (";
        for (int i = 0; i < t.columns; ++i)
            insert += i ? ", ?" : "?";
        insert += ")";
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            fail(insert + ": " + sqlite3_errmsg(db));
        for (size_t row = 0; row * size_t(t.columns) < t.values.size(); ++row) {
            for (int i = 0; i < t.columns; ++i) {
                const Value &v = t.values[row * size_t(t.columns) + size_t(i)];
                if (const auto *n = std::get_if<long long>(&v))
                    sqlite3_bind_int64(stmt, i + 1, *n);
                else if (const auto *d = std::get_if<double>(&v))
                    sqlite3_bind_double(stmt, i + 1, *d);
                else if (const auto *s = std::get_if<std::string>(&v))
                    sqlite3_bind_text(stmt, i + 1, s->data(), int(s->size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(stmt, i + 1);
            }
            if (sqlite3_step(stmt) != SQLITE_DONE)
                fail(t.name + ": " + sqlite3_errmsg(db));
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    for (const std::string &index : indexes)
        exec(db, index);
    exec(db, "PRAGMA analysis_limit=1000");
    exec(db, "ANALYZE");
    exec(db, "COMMIT");
    sqlite3_close(db);
    return double(timer.nsecsElapsed()) / 1e9;
}

// One run of the whole command on a database removed first. Returns the seconds.
double time_builder(const QString &exe, const QString &set, const QString &log)
{
    const QString conf = set + QStringLiteral("/conf");
    const QString data = set + QStringLiteral("/userdata");
    const QString db = data + QStringLiteral("/Tarnwick.db");
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(db + suffix);
    tw_io::RunOptions options;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_PACKAGE_DATA"), set + QStringLiteral("/package-data"));
    options.child.environment = env;
    QElapsedTimer timer;
    timer.start();
    const tw_io::ChildResult build =
        tw_io::run_child(exe,
                         {QStringLiteral("build_tables"), QStringLiteral("--all"),
                          QStringLiteral("-c"), conf, QStringLiteral("-u"), data},
                         options);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile out(log);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(build.out + build.err);
    if (!build.started)
        fail("build_tables did not start: " + build.error.toStdString());
    if (build.status != 0)
        fail("build_tables ended with status " + std::to_string(build.status) + ", see " +
             log.toStdString());
    return seconds;
}

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread spread(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
    return {median, samples.front(), samples.back()};
}

std::optional<QString> option(const QStringList &args, const QString &name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return std::nullopt;
    return args.at(i + 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const std::optional<QString> set = option(args, QStringLiteral("--set"));
    const std::optional<QString> exe = option(args, QStringLiteral("--exe"));
    bool runs_ok = true;
    const int runs =
        option(args, QStringLiteral("--runs")).value_or(QStringLiteral("5")).toInt(&runs_ok);
    if (!set || !exe || !runs_ok || runs < 1) {
        std::fprintf(stderr, "usage: bench_build_tables --set DIR --exe TARNWICK_QT [--runs N] "
                             "[--keep-log FILE]\n");
        return 2;
    }
    const QString conf = *set + QStringLiteral("/conf");
    const QString data = *set + QStringLiteral("/userdata");
    const QString log = option(args, QStringLiteral("--keep-log"))
                            .value_or(*set + QStringLiteral("/build_tables.log"));

    // What a first start adds to the configuration directory (the set list, this
    // host's audio index), done before the clock starts.
    qputenv("TARNWICK_PACKAGE_DATA", QString(*set + QStringLiteral("/package-data")).toUtf8());
    tw_resources_rc::init();
    {
        const Const constants;
        Config(constants, conf, data).check_and_repair_files();
    }

    std::vector<double> builder_times;
    std::vector<double> bare_times;
    std::vector<Table> tables;
    std::vector<std::string> indexes;
    const std::string bare_db = QString(*set + QStringLiteral("/bare-load.db")).toStdString();
    for (int run = 0; run < runs; ++run) {
        builder_times.push_back(time_builder(*exe, *set, log));
        // Every build writes the same rows; the first one's are the bare load's.
        if (run == 0)
            tables =
                read_tables(QString(data + QStringLiteral("/Tarnwick.db")).toStdString(), indexes);
        bare_times.push_back(bulk_load(bare_db, tables, indexes));
    }

    size_t rows = 0;
    std::printf("%-18s %10s\n", "table", "rows");
    for (const Table &t : tables) {
        const size_t n = t.columns ? t.values.size() / size_t(t.columns) : 0;
        rows += n;
        std::printf("%-18s %10zu\n", t.name.c_str(), n);
    }
    const Spread builder = spread(builder_times);
    const Spread bare = spread(bare_times);
    std::printf("\nmedians of %d runs each, alternating (fastest - slowest run)\n", runs);
    std::printf("build_tables --all          %8.3f s  (%zu rows, %.0f rows/s; %.3f - %.3f s)\n",
                builder.median, rows, double(rows) / builder.median, builder.low, builder.high);
    std::printf("bare sqlite3 bulk load      %8.3f s  (%.0f rows/s; %.3f - %.3f s)\n", bare.median,
                double(rows) / bare.median, bare.low, bare.high);
    std::printf("ratio                       %8.2f  (goal: at most 1.5)\n",
                builder.median / bare.median);
    return 0;
}
