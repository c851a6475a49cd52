#include "shell/tarnwick_qt.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"
#include "core/tw_services.h"
#include "index/fb_convert_raw.h"
#include "resources/tw_resources_rc.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Message boxes are rich text; until the windows exist they are printed as plain text.
QString plain_text(const QString &rich)
{
    QString text = rich;
    text.replace(QRegularExpression(u"<br\\s*/?>"_s), u"\n"_s);
    text.remove(QRegularExpression(u"<[^>]*>"_s));
    text.replace(u"&nbsp;"_s, u" "_s);
    text.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&amp;"_s, u"&"_s);
    return text;
}

// Runs the executable again as a command tool, as the first start does, and shows
// its merged output as it comes; gives the exit status (1 for a tool that was
// killed). The tool leads a process group of its own, which a Ctrl-C at the
// terminal does not reach, so it is ended when this run ends.
int run_tool(const QStringList &args)
{
    tw_io::Child child({.end_with_parent = true});
    if (!child.start(tw_constants::executable_path(), args)) {
        tw_io::print_line(stderr, u"ERROR: cannot start "_s % tw_constants::executable_path());
        return 1;
    }
    child.read_to_end([](const QByteArray &bytes, bool) { tw_io::print_bytes(stdout, bytes); },
                      200);
    const int status = child.status();
    return status < 0 ? 1 : status;
}

// A database file that SQLite refuses, or one without a single table (a first
// build that never finished), would leave the application without its tables as
// surely as a missing one: it is built again (the builder sets a refused file aside).
bool sqlite_file_usable(const Config &conf, const QString &dbtype)
{
    if (dbtype != u"sqlite"_s)
        return true;
    const QString path = Config::join_path(conf.userdatadir, conf.sqlite_database);
    QString reason;
    switch (fb_db::sqlite_file_state(path, &reason)) {
    case fb_db::SqliteFileState::Unusable:
        tw_io::print_line(stdout,
                          u"\nThe database file "_s % path % u" is not usable: "_s % reason);
        return false;
    case fb_db::SqliteFileState::Empty:
        tw_io::print_line(stdout, u"\nThe database file "_s % path % u" holds no tables."_s);
        return false;
    case fb_db::SqliteFileState::Missing:
    case fb_db::SqliteFileState::Usable:
        break;
    }
    return true;
}

} // namespace

namespace tarnwick_qt {

// Until the windows are built, a run without arguments does the start-up's file
// work: it creates the configuration and user data directories from the template
// and the package data when they are missing, and says what the command tools do
// next. The application's options come from TARNWICK_QT_OPTIONS.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // After the application object, so that the services end before it does.
    Services services;
    const Const *constants = &services.constants();
    tw_resources_rc::init();

    QCommandLineParser parser;
    parser.addOption({{u"c"_s, u"confdir"_s}, u"Use alternate config directory"_s, u"dir"_s});
    parser.addOption(
        {{u"u"_s, u"userdatadir"_s}, u"Use alternate user-data directory"_s, u"dir"_s});
    parser.addOption({{u"d"_s, u"database"_s}, u"Database sqlite or mysql"_s, u"db"_s});
    parser.addOption({{u"p"_s, u"progress"_s}, u"Show progress"_s});
    parser.addOption({{u"v"_s, u"verbose"_s}, u"Verbose"_s});
    parser.addOption({{u"r"_s, u"record"_s}, u"Record to file"_s, u"file"_s});
    parser.addOption({{u"R"_s, u"playback"_s}, u"Play back file"_s, u"file"_s});
    parser.addOption({{u"D"_s, u"debug"_s}, u"Debug"_s});
    const QStringList options = QStringList{u"tarnwick_qt"_s} +
                                QProcess::splitCommand(qEnvironmentVariable("TARNWICK_QT_OPTIONS"));
    if (!parser.parse(options)) {
        tw_io::print_line(stderr, u"ERROR: "_s % parser.errorText() % u" in TARNWICK_QT_OPTIONS"_s);
        return 1;
    }
    const QString database = parser.value(u"database"_s);
    if (!database.isEmpty() && database != u"sqlite"_s && database != u"mysql"_s) {
        tw_io::print_line(stdout, u"ERROR: Unexpected --database option value "_s % database);
        return 1;
    }
    const QString confdir =
        parser.isSet(u"confdir"_s) ? parser.value(u"confdir"_s) : constants->Confdir;
    const QString datadir =
        parser.isSet(u"userdatadir"_s) ? parser.value(u"userdatadir"_s) : constants->Datadir;

    using store_hooks::Message;
    store_hooks::set_message(
        Message::Info, [](const QString &text) { tw_io::print_line(stdout, plain_text(text)); });
    store_hooks::set_message(
        Message::Warn, [](const QString &text) { tw_io::print_line(stderr, plain_text(text)); });
    store_hooks::set_message(Message::Critical, [](const QString &text) {
        tw_io::print_line(stderr, plain_text(text));
    });

    tw_io::print_line(stdout, constants->TW_Long_Title % u" "_s % constants->Version);
    services.start(confdir, datadir);
    Config *conf = &services.conf();
    if (database == u"mysql"_s)
        conf->update_dict();
    const int repairs = conf->check_and_repair_files(parser.isSet(u"progress"_s));
    if (repairs == 0)
        tw_io::print_line(stdout, u"Configuration directory: "_s % confdir %
                                      u"\nUser data directory: "_s % datadir);

    // The Music-Index folder and the database, made by the command tools as children.
    // A folder that a conversion was killed in holds only part of the books, so it
    // counts as missing; one whose conversion ended, failed sources and all, does not.
    const QString index_dir = conf->val_text(u"music_index_dir"_s);
    const bool index_dir_there = conf->check_music_index_dir().ok;
    if (!index_dir_there || !fb_convert_raw::conversion_finished(index_dir)) {
        if (!index_dir_there)
            tw_io::print_line(
                stdout, u"\nThe music index directory "_s % index_dir %
                            u" does not exist. It will be created and populated with data from "
                            "the raw indexes delivered with Tarnwick."_s);
        else
            tw_io::print_line(
                stdout, u"\nThe last conversion into the music index directory "_s % index_dir %
                            u" did not finish. It will be populated again with data from the "
                            "raw indexes delivered with Tarnwick."_s);
        QDir().mkpath(index_dir);
        const int code =
            run_tool({u"build_tables"_s, u"--convert_raw"_s, u"-c"_s, confdir, u"-u"_s, datadir});
        tw_io::print_line(stdout, code == 0 ? u"Music-Index build completed successfully."_s
                                            : u"Music-Index build failed\nReturned exit code: "_s %
                                                  QString::number(code));
    }
    const QString dbtype = database.isEmpty() ? u"sqlite"_s : database;
    if (!conf->check_database(dbtype).ok || !sqlite_file_usable(*conf, dbtype)) {
        tw_io::print_line(stdout, u"\nBuilding the database"_s);
        const int code = run_tool(
            {u"build_tables"_s, u"--all"_s, u"-c"_s, confdir, u"-u"_s, datadir, u"-d"_s, dbtype});
        if (code != 0) {
            // A failed build must not leave a half-built database for the next start.
            QFile::remove(datadir % u'/' % constants->SqLite_DB_File);
            tw_io::print_line(stdout, u"Database build failed:\nReturned exit code: "_s %
                                          QString::number(code) % u"\nDatabase deleted."_s);
            return 1;
        }
        tw_io::print_line(stdout, u"Database build completed successfully."_s);
    }
    tw_io::print_line(stdout,
                      u"\nThe graphical application is not built yet. The command tools work:\n"
                      "  tarnwick_qt build_tables --convert_raw   convert the index sources\n"
                      "  tarnwick_qt build_tables --all           build the database\n"
                      "  tarnwick_qt diff_index --all --summary   compare the index sources\n"
                      "  tarnwick_qt do_<source> CONFDIR DATADIR  run one converter"_s);
    return 0;
}

} // namespace tarnwick_qt
