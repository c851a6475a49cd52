/*
 * Passes statements to a cursor and turns an exception into a report on standard error and an
 * entry in the Store. send() does the work and execute() reduces its result to a bool. The count
 * and reasons that record() leaves in the Store are what the query functions read and reset()
 * clears.
 */
#include "index/build_tables/execute.h"

#include "core/Store.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace build_tables {

namespace {

// The counts live in the Store, the one registry of shared state of a process, so
// that the builder and its jobs (in whichever module) add to the same figures.
constexpr auto count_member = u"bt_execute_failures";
constexpr auto reasons_member = u"bt_execute_reasons";

void record(const QString &reason)
{
    Store store;
    const int count = store.get(QString::fromUtf16(count_member)).data().toInt();
    store.set(QString::fromUtf16(count_member), count + 1);
    QStringList reasons = store.get(QString::fromUtf16(reasons_member)).data().toStringList();
    // The count has no such cap: after 12 failures failure_count() gives 12, but failure_reasons()
    // holds only the first 10.
    if (reasons.size() < max_kept_reasons) {
        reasons << reason;
        store.set(QString::fromUtf16(reasons_member), reasons);
    }
}

} // namespace

QString caller_name(const char *function_name)
{
    const QString full = QString::fromUtf8(function_name ? function_name : "");
    const QString name = tw_errors::function_name(full).name;
    // A signature that reduces to nothing is shown whole, so that the report still names the
    // place.
    return name.isEmpty() ? full : name;
}

std::optional<Refusal> send(DbCursor &c, const QString &sql, const QVariantList &params,
                            std::source_location where)
{
    try {
        c.execute(sql, params);
        return std::nullopt;
    } catch (const std::exception &e) {
        const QString kind = tw_errors::type_name(e);
        const QString value = tw_errors::printed_text(e);
        // The cursor knows the statement as it went to the server.
        const auto *db_error = dynamic_cast<const DbError *>(&e);
        // Any other exception, or a DbError with an empty statement, leaves only the caller's own
        // text to show.
        const QString sent =
            db_error && !db_error->statement().isEmpty() ? db_error->statement() : sql;
        tw_io::err_line(u"       ERROR on execute(), type: "_s % kind % u", value: "_s % value);
        tw_io::err_line(u"  Txt: "_s % sent);
        if (!params.isEmpty())
            tw_io::err_line(u"  Data: "_s % fb_db::params_text(params));
        tw_io::err_line(u"  Called from: "_s % caller_name(where.function_name()) % u", line: "_s %
                        QString::number(where.line()));
        record(kind % u": "_s % value);
        // An exception that is not a DbError counts as not locked.
        return Refusal{kind, value, db_error && db_error->locked()};
    }
}

bool execute(DbCursor &c, const QString &sql, const QVariantList &params,
             std::source_location where)
{
    // An empty optional means the statement ran, hence the negation. Passing where on keeps the
    // report pointing at this function's caller instead of this line.
    return !send(c, sql, params, where);
}

int failure_count()
{
    return Store().get(QString::fromUtf16(count_member)).data().toInt();
}

QStringList failure_reasons()
{
    return Store().get(QString::fromUtf16(reasons_member)).data().toStringList();
}

void reset()
{
    Store store;
    store.set(QString::fromUtf16(count_member), 0);
    store.set(QString::fromUtf16(reasons_member), QStringList());
}

} // namespace build_tables
