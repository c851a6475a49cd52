// The graphical half of the first start: the raw-index conversion and the first
// full build of the database, each a run of our own executable as a command tool
// in the command output window, and the start-up's whole configuration step that
// decides which repairs run.

#include "core/fb_config.h"

#include "core/Store.h"
#include "core/fb_db.h"
#include "core/runExtCommandToPopup_ui.h"
#include "core/store_hooks.h"
#include "core/tw_conversion.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Runs the command tool in a new output window, kept as the Store's `popup` while it
// is open, until the user closes it. False when the window closed without an end
// reported, so that no callback set the run's code.
bool run_in_popup(const QStringList &arguments, runExtCommandToPopup::DoneCallback done)
{
    Store store;
    auto window = std::make_unique<runExtCommandToPopup>(std::move(done),
                                                         store.program_executable(), arguments);
    store.set_popup(window.get());
    const auto forget = qScopeGuard([&store] { store.set_popup(nullptr); });
    window->exec();
    return window->ended();
}

// The database type a build ran for: the value after "-d" on its command line.
QString database_of(const QStringList &command)
{
    const qsizetype at = command.indexOf(u"-d"_s);
    return at >= 0 ? command.value(at + 1) : QString();
}

// A critical box, or its text on standard error where no box is bound.
void critical(const QString &rich, const QString &plain)
{
    if (!store_hooks::msgCritical(rich))
        tw_io::print_line(stderr, plain);
}

// The announcement of a failed check with its findings, when asked for.
void announce(bool progress, const QString &heading, const Findings &findings)
{
    if (!progress)
        return;
    tw_io::print_line(stderr, heading);
    tw_io::print_lines(stderr, findings.findings);
}

} // namespace

void Config::initialize_music_index_dir()
{
    const QString path = val_text(u"music_index_dir"_s);
    // A folder that is there holds what a conversion that was stopped left: it is
    // filled again, and the box must not claim that it is missing.
    const QString state =
        QFileInfo(path).isDir()
            ? u"The music index directory <i>"_s % esc(path) %
                  u"</i> holds a conversion that did not finish. It will be populated again"_s
            : u"The music index directory <i>"_s % esc(path) %
                  u"</i> does not exist. It will be created and populated"_s;
    store_hooks::msgInfo(
        state %
        u" with data from the raw indexes delivered with with Tarnwick. This will take "
        u"several seconds to a minute or so.<br><br> You can repeat this process at any time by "
        u"goint to <i>Index Management -> Process Raw Index Sources</i>. You must do this "
        u"followed by <i>Database->Rebuild All Tables</i> if you change the raw index data. "
        u"<br><br>Click OK to continue."_s);

    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw TracedError(u"Cannot create the Music-Index directory '"_s % path % u"'"_s);
    if (verbose())
        progress << u"Creating Music-Index directory: "_s % esc(path)
                 << u"Converting raw indexes to Music-Index directory"_s;

    const bool ended = run_in_popup(
        {u"build_tables"_s, u"--convert_raw"_s, u"-c"_s, confdir, u"-u"_s, userdatadir},
        [this](runExtCommandToPopup *window, int code, QProcess::ExitStatus status) {
            music_index_doneCallback(window, code, status);
        });
    if (!ended)
        rcode = 1;
}

void Config::music_index_doneCallback(runExtCommandToPopup *window, int code, QProcess::ExitStatus)
{
    rcode = code;
    if (code == 0) {
        window->append(u"\nMusic-Index build completed successfully.\n"
                       u"Press Close to continue with startup.\n"_s);
        return;
    }
    window->append(u"\nMusic-Index build failed\n  "_s % window->command.join(u' ') %
                   u"\n\nReturned exit code: "_s % QString::number(code) % u'\n');

    // The window's text scrolls away with a long run; the box says it once more,
    // naming the sources whose books are missing now. The run has ended, so the
    // next start does not repeat it: the user does, from the menus.
    const QStringList failed = tw_conversion::failed_sources(window->text());
    QString what;
    if (failed.isEmpty())
        what = u"The conversion of the raw indexes into the Music-Index directory failed "
               u"(exit code "_s %
               QString::number(code) % u"); the output window shows why."_s;
    else
        what = u"The conversion of the raw indexes into the Music-Index directory failed for "_s %
               (failed.size() == 1 ? u"this source: <i>"_s : u"these sources: <i>"_s) %
               esc(failed.join(u", "_s)) % u"</i>"_s;
    const QString plain =
        failed.isEmpty()
            ? QString(u"Music-Index build failed, exit code "_s % QString::number(code))
            : QString(u"Music-Index build failed for: "_s % failed.join(u", "_s));
    critical(what % u"<br><br> Tarnwick starts without the index entries that are missing. "
                    u"Once the cause is removed, go to <i>Index Management -> Process Raw Index "
                    u"Sources</i> followed by <i>Database->Rebuild All Tables</i>.<br><br>"
                    u"Click OK to continue."_s,
             plain);
}

void Config::initialize_database(const QString &dbtype)
{
    const QString dbpath = join_path(userdatadir, sqlite_database);
    QString state;
    if (dbtype == u"mysql"_s) {
        state = u"The database "_s % esc(mysql_database) % u" will be built"_s;
    } else {
        // A file that is there but cannot serve is built again; the box says which.
        QString reason;
        switch (fb_db::sqlite_file_state(dbpath, &reason)) {
        case fb_db::SqliteFileState::Unusable:
            state = u"The database file <i>"_s % esc(dbpath) % u"</i> cannot be used ("_s %
                    esc(reason) % u"). It will be set aside and built again"_s;
            break;
        case fb_db::SqliteFileState::Empty:
            state = u"The database file <i>"_s % esc(dbpath) %
                    u"</i> holds no tables. It will be built again"_s;
            break;
        case fb_db::SqliteFileState::Missing:
        case fb_db::SqliteFileState::Usable:
            state = u"The database file <i>"_s % esc(dbpath) %
                    u"</i> does not exist. It will be created"_s;
            break;
        }
    }
    const QStringList pieces = {
        u"When Tarnwick launches go to <i>File->Settings</i> to configure the location of your "
        u"music files (fake books), audio files, and midi files folders:<br> <i>Root of music "
        u"files</i>, <i>Folders containing music files</i>, etc.<br>"_s,
        u"Then configure the subset of the music files folders from above that you want to make "
        u"available for <i>Canonical->File</i> editing. This is probably the folder containing "
        u"your fake books:<br> <i>Folders containing music files permitting Canonical->File "
        u"editing</i>.<br>"_s,
        u"Then select the <i>Edit Canonical->File</i> tab and tell Tarnwick the location of each "
        u"of your music files in the folders you configured above, See the <i>Tarnwick-Qt "
        u"Quick-Start Guide</i> for details.<br>"_s,
        u"Then go to <i>Database->Rebuild All Tables</i> to add your files to the database.<br>"_s,
        state % u" with the music index data previously built from the raw index data delivered "
                u"with Tarnwick and YouTube index data. This will take several seconds to a "
                u"minute or so.<br>"_s,
        u"Click OK to continue."_s};
    store_hooks::msgInfo(pieces.join(u"<br>"_s));

    if (build_database(dbtype) != 0)
        throw ExitRequest{1};
}

int Config::build_database(const QString &dbtype)
{
    const bool ended = run_in_popup(
        {u"build_tables"_s, u"--all"_s, u"-c"_s, confdir, u"-u"_s, userdatadir, u"-d"_s, dbtype},
        [this](runExtCommandToPopup *window, int code, QProcess::ExitStatus status) {
            doneCallback(window, code, status);
        });
    if (!ended)
        rcode = 1;
    return rcode;
}

void Config::doneCallback(runExtCommandToPopup *window, int code, QProcess::ExitStatus)
{
    rcode = code;
    if (code == 0) {
        window->append(u"\nDatabase build completed successfully.\n"
                       u"Press Close to launch Tarnwick with default configuration file.\n"
                       u"Then go to File->Settings to configure location of music, audio, and "
                       u"midi files."_s);
        return;
    }
    window->append(u"\nDatabase build failed:\n    "_s % window->command.join(u' ') %
                   u"\n\nReturned exit code: "_s % QString::number(code) % u'\n');
    // Only a SQLite build made the file: under MySQL it may be the database of the
    // user's other runs, and deleting it would mend nothing.
    if (database_of(window->command) != u"mysql"_s) {
        const QString path = join_path(userdatadir, sqlite_database);
        QStringList kept;
        for (const QString &file : QStringList{path, path % u"-wal"_s, path % u"-shm"_s}) {
            if (QFileInfo::exists(file) && !QFile::remove(file))
                kept << file;
        }
        window->append(kept.isEmpty() ? u"Database deleted.\n\n"_s
                                      : u"ERROR: Cannot delete "_s % kept.join(u", "_s) %
                                            u"; delete it before the next start.\n\n"_s);
    }
    window->append(u"Press Close to exit."_s);
}

void Config::check_configuration(const QString &dbtype, bool progress_to_stderr)
{
    check_and_repair_files(progress_to_stderr);

    // A folder whose last conversion did not finish holds only part of the books; it
    // counts as missing, while one whose run ended (failed sources and all) does not.
    Findings index = check_music_index_dir();
    const QString index_dir = val_text(u"music_index_dir"_s);
    if (index.ok && !tw_conversion::conversion_finished(index_dir))
        index = {{u"Music index directory "_s % index_dir %
                  u": the last conversion into it did not finish"_s},
                 false};
    if (!index.ok) {
        announce(progress_to_stderr, u"Initializing user data Music-Index directory:"_s, index);
        initialize_music_index_dir();
        report_progress();
    }

    // A file that SQLite refuses, or one without a single table (a first build that
    // never finished), leaves the application without its tables as surely as a
    // missing one: it is built again (the builder sets a refused file aside).
    Findings database = check_database(dbtype);
    if (database.ok && dbtype != u"mysql"_s) {
        const QString path = join_path(userdatadir, sqlite_database);
        QString reason;
        switch (fb_db::sqlite_file_state(path, &reason)) {
        case fb_db::SqliteFileState::Unusable:
            database = {{u"Database file "_s % path % u" is not usable: "_s % reason}, false};
            break;
        case fb_db::SqliteFileState::Empty:
            database = {{u"Database file "_s % path % u" holds no tables"_s}, false};
            break;
        case fb_db::SqliteFileState::Missing:
        case fb_db::SqliteFileState::Usable:
            break;
        }
    }
    if (database.ok)
        return;
    announce(progress_to_stderr, u"Initializaing database configuration:"_s, database);
    if (dbtype == u"mysql"_s && !get_user_and_password()) {
        critical(u"Can't continue without user credentials for MySql database.<br> Please "
                 u"provide valid credentials or launch without the <i>-d mysql</i> option.<br> "
                 u"<br>Click OK to exit."_s,
                 u"Can't continue without user credentials for MySql database."_s);
        throw ExitRequest{1};
    }
    initialize_database(dbtype);
}
