#include "index/build_tables/build_tables.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_services.h"
#include "index/build_tables/book_tables.h"
#include "index/build_tables/correction_jobs.h"
#include "index/build_tables/execute.h"
#include "index/build_tables/media_tables.h"
#include "index/build_tables/title_tables.h"
#include "index/fb_audio_scan.h"
#include "index/fb_convert_raw.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace build_tables {

namespace {

// ---------------------------------------------------------------- output

// ---------------------------------------------------------------- options

struct OptionSpec {
    const char16_t *short_name; // empty when the option has none
    const char16_t *long_name;
    const char16_t *value_name; // empty for a flag
    const char16_t *help;
};

// In the order of the help listing. The "*" marks what "--all" builds, as the
// listing has always shown it (the mark on "--corrections" and its absence on
// "--title2youtube" and "--page_count" included).
constexpr std::array<OptionSpec, 24> option_specs = {{
    {u"h", u"help", u"", u"show this help message and exit"},
    {u"c", u"confdir", u"CONFDIR", u"Use alternate config directory"},
    {u"u", u"userdatadir", u"USERDATADIR", u"Use alternate user-data directory"},
    {u"a", u"all", u"", u"Build tables marked with *, does not scan audio"},
    {u"d", u"database", u"DATABASE", u"Use database sqlite or mysql, default sqlite"},
    {u"", u"convert_raw", u"", u"Convert raw index source files"},
    {u"", u"src_priority", u"", u"* Build src_priority table"},
    {u"", u"midi", u"", u"* Scan midi_files and build midi table"},
    {u"", u"chordpro", u"", u"* Scan ChordPro files and build chordpro table"},
    {u"", u"jjazz", u"", u"* Scan JJazzLab files and build jjazz table"},
    {u"", u"music_files", u"", u"* Build music_files"},
    {u"", u"offset", u"", u"* Build sheet offsets table"},
    {u"", u"canonical", u"", u"* Build canonicals table"},
    {u"", u"canon2file", u"", u"* Build canonical2file table"},
    {u"", u"local2canon", u"", u"* Build local2canonical table"},
    {u"", u"titles_distinct", u"", u"* Build titles_distinct"},
    {u"", u"titles", u"", u"* Build titles"},
    {u"", u"corrections", u"", u"* Build title corrections file"},
    {u"", u"audio_files", u"", u"* Build audio_files from json table."},
    {u"", u"the_corrections", u"", u"Build 'The' title corrections file"},
    {u"", u"title2youtube", u"",
     u"Build title2youtube table from data obtained by the YouTube index gatherer"},
    {u"", u"scan_audio", u"",
     u"Build json table from audio file scan. *** Avoid, may take a long time."},
    {u"", u"page_count", u"", u"Build page_count table from canonical2file table"},
    {u"", u"fail", u"", u"Return failure for testing"},
}};

constexpr int help_width = 120;
constexpr int help_column = 26;

QString option_label(const OptionSpec &o)
{
    const QString value = QString::fromUtf16(o.value_name);
    QString label = u"  "_s;
    if (*o.short_name)
        label += u"-"_s % QString::fromUtf16(o.short_name) % u", "_s;
    label += u"--"_s % QString::fromUtf16(o.long_name);
    if (!value.isEmpty())
        label += u' ' % value;
    return label;
}

// Words of a text, put on lines of at most `width` characters.
QStringList wrap(const QString &text, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : u" "_s) % word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString usage_text()
{
    QStringList parts;
    for (const OptionSpec &o : option_specs) {
        const QString name = *o.short_name ? u"-"_s % QString::fromUtf16(o.short_name)
                                           : u"--"_s % QString::fromUtf16(o.long_name);
        const QString value = QString::fromUtf16(o.value_name);
        parts << u"["_s % name % (value.isEmpty() ? QString() : u' ' % value) % u"]"_s;
    }
    const QString lead = u"usage: build_tables "_s;
    const QStringList lines = wrap(parts.join(u' '), help_width - static_cast<int>(lead.size()));
    QString out = lead % lines.value(0);
    for (qsizetype i = 1; i < lines.size(); ++i)
        out += u'\n' % QString(lead.size(), u' ') % lines.at(i);
    return out;
}

struct Options {
    QString confdir;
    QString userdatadir;
    QString database = u"sqlite"_s;
    bool all = false;
    QStringList flags; // the step and job flags given, by long name
    bool has(const QString &flag) const { return flags.contains(flag); }
};

// ---------------------------------------------------------------- steps

using StepFunction = void (*)(BuildRun &, const PlannedStep &);

// The two title-correction jobs read titles_distinct through the named-column cursor.
void build_corrections(BuildRun &run, const PlannedStep &)
{
    build_corrections_file(*run.dc(), *run.connection());
}
void build_the_corrections(BuildRun &run, const PlannedStep &)
{
    build_the_corrections_file(*run.dc(), *run.connection());
}

struct Step {
    const char16_t *flag;
    StepFunction function;
};

// Every step of a run by its flag: the table steps, and the two correction jobs that
// run among them in the order of the single flags.
constexpr std::array<Step, 16> step_table = {{
    {u"src_priority", &build_src_priority},
    {u"midi", &build_midi_files},
    {u"chordpro", &build_chordpro_files},
    {u"jjazz", &build_jjazz_files},
    {u"music_files", &build_music_files},
    {u"offset", &build_sheet_offsets},
    {u"local2canon", &build_local2canonical},
    {u"canonical", &build_canonicals},
    {u"canon2file", &build_canonical2file},
    {u"page_count", &build_page_count},
    {u"titles_distinct", &build_titles_distinct},
    {u"titles", &build_titles},
    {u"title2youtube", &build_title2youtube},
    {u"audio_files", &build_audio_files},
    {u"corrections", &build_corrections},
    {u"the_corrections", &build_the_corrections},
}};

// The order of "--all".
const QStringList all_order{
    u"src_priority"_s,    u"midi"_s,        u"chordpro"_s,      u"jjazz"_s,      u"music_files"_s,
    u"offset"_s,          u"local2canon"_s, u"canonical"_s,     u"canon2file"_s, u"page_count"_s,
    u"titles_distinct"_s, u"titles"_s,      u"title2youtube"_s, u"audio_files"_s};

// The order of the single flags, whatever their order on the command line. The two
// correction jobs are not table steps but run in this order too.
const QStringList single_order{
    u"audio_files"_s,     u"music_files"_s, u"src_priority"_s,    u"offset"_s,     u"midi"_s,
    u"chordpro"_s,        u"jjazz"_s,       u"canonical"_s,       u"canon2file"_s, u"local2canon"_s,
    u"titles_distinct"_s, u"corrections"_s, u"the_corrections"_s, u"titles"_s,     u"page_count"_s,
    u"title2youtube"_s};

void run_step(BuildRun &run, const PlannedStep &planned)
{
    for (const Step &step : step_table) {
        if (planned.flag == QString::fromUtf16(step.flag)) {
            step.function(run, planned);
            return;
        }
    }
    // plan_steps() only plans flags of the two orders, all of which are above.
    throw TracedError(u"build_tables: a planned step without a function"_s);
}

// ---------------------------------------------------------------- the run

// Relative "-c" and "-u" paths are meant from where the command was started, not
// from the package data folder that the run works in.
QString absolute_dir(const QString &given, const QString &fallback, const QString &start_dir)
{
    if (given.isEmpty())
        return fallback;
    return QDir::cleanPath(QDir(start_dir).absoluteFilePath(given));
}

bool report_check(const Findings &f, const QString &heading)
{
    if (f.ok)
        return true;
    tw_io::err_line(heading);
    for (const QString &finding : f.findings)
        tw_io::out_line(finding);
    return false;
}

// Closes the run's connection however the run ends; an open SQLite transaction is
// rolled back with it.
struct CloseDatabase {
    FB &fb;
    ~CloseDatabase() { fb.close_database(); }
};

// MySQL refuses a value that does not fit rather than cutting it, in every table.
const QString strict_mode = u"SET SESSION sql_mode = 'STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,"
                            "NO_ENGINE_SUBSTITUTION'"_s;

// A file in the database's place that SQLite refuses would block every build, and
// so every start; it is kept under another name, and the build makes a new one.
void set_aside_if_unusable(const QString &db_path)
{
    QString reason;
    if (fb_db::sqlite_file_state(db_path, &reason) != fb_db::SqliteFileState::Unusable)
        return;
    const QString aside = fb_db::set_aside_sqlite_file(db_path);
    tw_io::err_line(u"      WARNING: The database file "_s % db_path % u" is not usable ("_s %
                    reason % u"); it is set aside as "_s % aside %
                    u" and a new database is built"_s);
}

// How long a statement waits for another connection's lock on the SQLite file.
constexpr int busy_timeout_ms = 10000;

int run(const Options &o)
{
    // The run's services: the constants give the default directories, the rest is
    // made for the directories of the run.
    Services services;
    const Const &k = services.constants();

    const QString start_dir = QDir::currentPath();
    const QString confdir = absolute_dir(o.confdir, k.Confdir, start_dir);
    const QString userdatadir = absolute_dir(o.userdatadir, k.Datadir, start_dir);

    if (!fb_utils::set_driver(o.database)) {
        tw_io::err_line(u"      ERROR: Specified database '"_s % o.database %
                        u"' not supported."_s);
        return 1;
    }
    const bool mysql = o.database == u"mysql"_s;
    Config *conf = &start_services(services, confdir, userdatadir, mysql);
    FB *fb = &services.fb();
    Store store;

    if (!QDir::setCurrent(k.Package_Data_Directory))
        throw TracedError(u"Cannot change to the package data directory '"_s %
                          k.Package_Data_Directory % u"'"_s);

    if (!read_configuration(*conf))
        return 1;

    // The exclusive jobs: the first one given is the whole run, and no database is
    // opened for it.
    if (o.has(u"convert_raw"_s))
        return convert_raw_source(confdir, userdatadir);
    if (o.has(u"scan_audio"_s))
        return fb_audio_scan::do_scan_audio_files(*conf);
    if (o.has(u"fail"_s))
        return 1;

    if (mysql && !report_check(conf->check_database(u"mysql"_s),
                               u"      ERROR: Error in database configuration (build_tables):"_s))
        return 1;

    const QString db_path =
        mysql ? conf->mysql_database : Config::join_path(conf->userdatadir, conf->sqlite_database);
    if (!mysql)
        set_aside_if_unusable(db_path);
    CloseDatabase closer{*fb};
    if (mysql)
        fb->set_database(conf->open_mysql());
    else
        fb->set_database(DbConnection::open_sqlite(db_path, busy_timeout_ms));
    DbConnection *conn = fb->database();
    build_tables::reset();
    BuildRun build(conn, store.service<DbCursor>(u"c"_s), store.service<DbCursor>(u"dc"_s));

    if (mysql)
        conn->cursor(false)->execute(strict_mode);
    else {
        // The whole build is one transaction; with SQLite's small default page cache
        // it would spill its pages into the WAL and read them back all the time.
        conn->cursor(false)->execute(u"PRAGMA cache_size=-65536"_s);
        conn->begin();
    }

    const std::vector<PlannedStep> plan = plan_steps(o.all, o.flags);
    try {
        for (const PlannedStep &planned : plan)
            run_step(build, planned);
        // MySQL's kept counts describe titles_distinct, titles and local2canonical
        // together: made once, after the last of them that this run rebuilt.
        const auto rebuilt = [&plan](const char16_t *flag) {
            return std::any_of(plan.begin(), plan.end(), [flag](const PlannedStep &p) {
                return p.flag == QString::fromUtf16(flag);
            });
        };
        if (mysql &&
            (rebuilt(u"titles_distinct") || rebuilt(u"titles") || rebuilt(u"local2canon"))) {
            build_title_counts(build);
            build.commit();
        }
    } catch (const SchemaError &) {
        // The report of the refused statement has been written.
        if (conn->in_transaction())
            conn->rollback();
        tw_io::err_line(
            u"      ERROR: The database schema could not be built; "_s %
            (mysql ? u"the run stopped."_s : u"the previous database is left as it was."_s));
        return 1;
    } catch (const DatabaseGaveUp &e) {
        // The report of the refused statement has been written; a rollback has
        // nothing left to undo after a lost transaction, and says nothing then.
        if (conn->in_transaction())
            conn->rollback();
        const QString kept =
            mysql ? u"the run stopped."_s : u"the previous database is left as it was."_s;
        if (e.reason() == DatabaseGaveUp::Reason::Locked)
            tw_io::err_line(u"      ERROR: Another build is using the database "_s % db_path %
                            u": it was still locked after "_s %
                            QString::number(busy_timeout_ms / 1000) % u" seconds; "_s % kept);
        else
            tw_io::err_line(
                u"      ERROR: The database abandoned the build after the error above; "_s % kept);
        return 1;
    }

    if (conn->in_transaction()) {
        // Statistics let the planner start the searches from their most selective
        // table; the sampling limit keeps this to milliseconds on a large index. A run
        // without steps leaves the database empty.
        if (!plan.empty()) {
            conn->cursor(false)->execute(u"PRAGMA analysis_limit=1000"_s);
            conn->cursor(false)->execute(u"ANALYZE"_s);
        }
        conn->commit();
    }
    if (build.refused_rows() > 0) {
        tw_io::err_line(u"      WARNING: "_s % QString::number(build.refused_rows()) %
                        u" statement(s) refused by the database, the first for these reasons:"_s);
        for (const QString &reason : build.refused_reasons())
            tw_io::err_line(u"        "_s % reason);
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------- BuildRun

BuildRun::BuildRun(DbConnection *connection, DbCursor *c, DbCursor *dc)
    : m_connection(connection), m_c(c), m_dc(dc), m_failures_before(build_tables::failure_count()),
      m_reasons_before(build_tables::failure_reasons().size())
{}

bool BuildRun::mysql() const
{
    return m_connection && m_connection->is_mysql();
}

namespace {

bool is_schema_statement(const QString &txt)
{
    const QString head = txt.trimmed().section(u' ', 0, 0).toUpper();
    return head == u"CREATE"_s || head == u"DROP"_s || head == u"ALTER"_s;
}

// At most this many reasons go into the run's closing warning.
constexpr qsizetype shown_reasons = 5;

} // namespace

void BuildRun::execute(DbCursor *cursor, const QString &txt, const QVariantList &data,
                       std::source_location where)
{
    const std::optional<build_tables::Refusal> refusal =
        build_tables::send(*cursor, txt, data, where);
    if (!refusal)
        return;
    // Going on would only repeat the refusal for every statement that follows.
    if (refusal->locked) {
        ++m_schema_failures;
        throw DatabaseGaveUp(DatabaseGaveUp::Reason::Locked, refusal->message.toStdString());
    }
    if (m_connection && m_connection->transaction_lost()) {
        ++m_schema_failures;
        throw DatabaseGaveUp(DatabaseGaveUp::Reason::TransactionLost,
                             refusal->message.toStdString());
    }
    if (is_schema_statement(txt)) {
        ++m_schema_failures;
        throw SchemaError(refusal->message.toStdString());
    }
}

int BuildRun::refused_rows() const
{
    return build_tables::failure_count() - m_failures_before - m_schema_failures;
}

QStringList BuildRun::refused_reasons() const
{
    return build_tables::failure_reasons().mid(m_reasons_before, shown_reasons);
}

void BuildRun::commit()
{
    if (mysql())
        m_connection->commit();
}

// ---------------------------------------------------------------- configuration

Config &start_services(Services &services, const QString &confdir, const QString &userdatadir,
                       bool mysql)
{
    services.start(confdir, userdatadir);
    Store().set_program_executable(tw_constants::executable_path());
    Config &conf = services.conf();
    if (mysql)
        conf.update_dict();
    return conf;
}

bool read_configuration(Config &conf)
{
    if (!report_check(conf.check_config_directory(),
                      u"      ERROR: Config directory "_s % conf.confdir % u" missing:"_s))
        return false;
    conf.get_config();
    if (!report_check(conf.check_hostname_config(),
                      u"      ERROR: Error in host-specific configuration:"_s))
        return false;
    conf.set_class_variables();
    return report_check(conf.check_confdir_content(),
                        u"      ERROR: Error in configuration directory content:"_s);
}

// ---------------------------------------------------------------- the plan

// After titles_distinct every title id is new, so titles and title2youtube follow
// it in the same run: when the run would not rebuild them later anyway, they are
// put right after it.
std::vector<PlannedStep> plan_steps(bool all, const QStringList &flags)
{
    std::vector<PlannedStep> plan;
    if (all) {
        for (const QString &flag : all_order)
            plan.push_back({flag, false});
    }
    for (const QString &flag : single_order) {
        if (flags.contains(flag))
            plan.push_back({flag, flag == u"title2youtube"_s});
    }
    std::vector<PlannedStep> out;
    for (size_t i = 0; i < plan.size(); ++i) {
        out.push_back(plan[i]);
        if (plan[i].flag != u"titles_distinct"_s)
            continue;
        const auto later = [&](const QString &flag) {
            for (size_t j = i + 1; j < plan.size(); ++j)
                if (plan[j].flag == flag)
                    return true;
            return false;
        };
        if (!later(u"titles"_s))
            out.push_back({u"titles"_s, false});
        if (!later(u"title2youtube"_s))
            out.push_back({u"title2youtube"_s, false});
    }
    return out;
}

// ---------------------------------------------------------------- entry

QString help_text()
{
    QStringList lines{usage_text(), QString(),
                      u"Build the tables of the Tarnwick index database."_s, QString(),
                      u"options:"_s};
    for (const OptionSpec &o : option_specs) {
        const QString label = option_label(o);
        const QStringList help = wrap(QString::fromUtf16(o.help), help_width - help_column);
        const QString pad(help_column, u' ');
        if (label.size() + 2 <= help_column) {
            lines << label.leftJustified(help_column) % help.value(0);
        } else {
            lines << label;
            lines << pad % help.value(0);
        }
        for (qsizetype i = 1; i < help.size(); ++i)
            lines << pad % help.at(i);
    }
    return lines.join(u'\n');
}

int main(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    std::vector<QCommandLineOption> options;
    for (const OptionSpec &o : option_specs) {
        QStringList names;
        if (*o.short_name)
            names << QString::fromUtf16(o.short_name);
        names << QString::fromUtf16(o.long_name);
        options.emplace_back(names, QString::fromUtf16(o.help), QString::fromUtf16(o.value_name));
    }
    for (const QCommandLineOption &option : options)
        parser.addOption(option);

    const QStringList argv = args.isEmpty() ? QStringList{u"build_tables"_s} : args;
    QString error;
    if (!parser.parse(argv))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = u"unrecognized arguments: "_s % parser.positionalArguments().join(u' ');
    if (!error.isEmpty()) {
        tw_io::err_line(usage_text());
        tw_io::err_line(u"build_tables: error: "_s % error);
        return 2;
    }
    if (parser.isSet(u"help"_s)) {
        tw_io::out_line(help_text());
        return 0;
    }

    Options o;
    o.confdir = parser.value(u"confdir"_s);
    o.userdatadir = parser.value(u"userdatadir"_s);
    if (parser.isSet(u"database"_s))
        o.database = parser.value(u"database"_s);
    o.all = parser.isSet(u"all"_s);
    for (const OptionSpec &spec : option_specs) {
        const QString name = QString::fromUtf16(spec.long_name);
        if (!*spec.value_name && name != u"help"_s && name != u"all"_s && parser.isSet(name))
            o.flags << name;
    }
    return run(o);
}

} // namespace build_tables
