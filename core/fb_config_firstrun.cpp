// The first-run part of the configuration: the checks of what a start needs (the
// directories, this host's subsection, the files of the configuration directory,
// the Music-Index folder, the database) and the repairs that make what is missing
// from the template and the package data, with their progress texts.

#include "core/fb_config.h"

#include "core/fb_db.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "core/tw_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString proto_host_section = u"ProtoHostnameSection"_s;

// The attributes of the package's file or folder on its copy; a copy that cannot get
// them ends the repair, where a backup's copy of them is only a courtesy.
void copy_stat(const QString &from, const QString &to)
{
    switch (tw_io::copy_attributes(from, to)) {
    case tw_io::CopiedAttributes::Done:
        return;
    case tw_io::CopiedAttributes::CannotRead:
        throw TracedError(u"Cannot read the attributes of '"_s % from % u"'"_s);
    case tw_io::CopiedAttributes::CannotSet:
        throw TracedError(u"Cannot set the attributes of '"_s % to % u"'"_s);
    }
}

bool skipped_name(const QString &name)
{
    return name.startsWith(u',') || name.startsWith(u".e"_s);
}

// Adds what `dst` lacks of the tree `src`: folders are merged with, files that
// exist are kept (the user may have edited them), new files and folders get the
// package's permission bits and times.
void merge_copy(const QString &src, const QString &dst)
{
    const QFileInfo dst_info(dst);
    if (dst_info.exists() && !dst_info.isDir())
        throw TracedError(u"Cannot copy the folder '"_s % src % u"': '"_s % dst %
                          u"' is not a folder"_s);
    const bool created = !dst_info.exists();
    if (created && !QDir().mkpath(dst))
        throw TracedError(u"Cannot create the folder '"_s % dst % u"'"_s);

    const QFileInfoList items = QDir(src).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &item : items) {
        if (skipped_name(item.fileName()))
            continue;
        const QString target = dst % u'/' % item.fileName();
        if (item.isDir()) {
            merge_copy(item.filePath(), target);
        } else if (item.isFile()) {
            const QFileInfo target_info(target);
            if (target_info.exists() || target_info.isSymLink())
                continue;
            if (!QFile::copy(item.filePath(), target)) {
                // A file that went away after the listing (a writer's temporary file
                // beside the package's own) is no longer part of what is copied.
                if (!QFileInfo::exists(item.filePath()))
                    continue;
                throw TracedError(u"Cannot copy '"_s % item.filePath() % u"' to '"_s % target %
                                  u"'"_s);
            }
            copy_stat(item.filePath(), target);
        }
    }
    if (created)
        copy_stat(src, dst);
}

QString sql_error_kind(QSqlError::ErrorType type)
{
    switch (type) {
    case QSqlError::NoError:
        return u"NoError"_s;
    case QSqlError::ConnectionError:
        return u"ConnectionError"_s;
    case QSqlError::StatementError:
        return u"StatementError"_s;
    case QSqlError::TransactionError:
        return u"TransactionError"_s;
    case QSqlError::UnknownError:
        break;
    }
    return u"UnknownError"_s;
}

} // namespace

// ---------------------------------------------------------------------------
// Checks

Findings Config::check_config_directory() const
{
    if (QFileInfo(confdir).isDir())
        return {};
    return {{u"Configuration directory '"_s % confdir % u"' not found"_s}, false};
}

Findings Config::check_user_data_dir() const
{
    for (const QString &folder : m_constants->Bundled_Directories) {
        const QString path = normal_path(join_path(userdatadir, folder));
        if (!QFileInfo(path).isDir())
            return {{u"check_user_data_dir(): path "_s % path % u" not found"_s}, false};
    }
    return {};
}

Findings Config::check_hostname_config() const
{
    const fb_ini::Section *host = config.section(u"Host"_s);
    if (!host)
        throw TracedError(u"The configuration file "_s % config_file_path() %
                          u" has no 'Host' section"_s);
    if (host->has_section(hostname))
        return {};
    return {{u"Hostname "_s % hostname % u" not found in 'Host' section of configuration file"_s},
            false};
}

Findings Config::check_confdir_content() const
{
    Findings out;
    auto require = [&out](const QString &path, const QString &what) {
        if (!QFileInfo(path).isFile()) {
            out.findings << what % u' ' % path % u" not found"_s;
            out.ok = false;
        }
    };
    require(config_file_path(), u"Config file"_s);
    require(normal_path(join_path(confdir, setlist_file)), u"Setlist file"_s);
    require(normal_path(join_path(confdir, hostname % u'-' % audiofile_index_file)),
            u"Audio file index"_s);
    for (const QString &map : val_list(u"canonical2file"_s))
        require(map, u"Canonical2file"_s);
    return out;
}

Findings Config::check_music_index_dir() const
{
    const QString path = val_text(u"music_index_dir"_s);
    if (QFileInfo(path).isDir())
        return {};
    return {{u"Music index directory "_s % path % u" not found"_s}, false};
}

Findings Config::check_database(const QString &dbtype) const
{
    if (dbtype.isEmpty())
        return {};
    if (dbtype == u"sqlite") {
        if (QFileInfo(join_path(userdatadir, sqlite_database)).isFile())
            return {};
        return {{u"Database file "_s % sqlite_database %
                 u" not found in home user data directory '"_s % userdatadir % u"'"_s},
                false};
    }
    if (dbtype != u"mysql")
        return {{u"ERROR: Unsupported database type '"_s % dbtype % u"'"_s}, false};

    Findings out;
    try {
        // Opened only to see that it opens; the connection ends here.
        open_mysql();
    } catch (const DbError &e) {
        // The finding gives the driver's kind and text; a failure before the driver
        // was reached (no driver installed) is a connection error in our words.
        const QSqlError &error = e.sql_error();
        const bool from_driver = error.type() != QSqlError::NoError;
        const QString kind = from_driver ? sql_error_kind(error.type()) : u"ConnectionError"_s;
        const QString text = !from_driver                     ? e.message()
                             : error.databaseText().isEmpty() ? error.text()
                                                              : error.databaseText();
        out = {{u"ERROR: Connect to MySql database "_s % mysql_database % u" failed, type: "_s %
                kind % u", value: "_s % text},
               false};
    }
    return out;
}

std::unique_ptr<DbConnection> Config::open_mysql() const
{
    return DbConnection::open_mysql(mysql_database, val_text(u"database_user"_s),
                                    val_text(u"database_password"_s));
}

// ---------------------------------------------------------------------------
// First-run file work

fb_ini::Document Config::load_text_file_from_qrc(const QString &qrc_path) const
{
    QFile file(qrc_path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text = u"Failed to open item from resource: "_s % qrc_path;
        // Without a message box (a command tool) the reason still gets out.
        if (!store_hooks::msgCritical(esc(text)))
            tw_io::print_line(stderr, text);
        throw ExitRequest{1};
    }
    fb_ini::Document doc = fb_ini::parse(QString::fromUtf8(file.readAll()), qrc_path);
    doc.filename.clear();
    return doc;
}

void Config::copy_qrc_file(const QString &qrc_path, const QString &output_path) const
{
    QFile file(qrc_path);
    if (!file.open(QIODevice::ReadOnly))
        fatal(stdout, u"ERROR-DEV Open "_s % qrc_path % u" failed"_s);
    tw_io::save_file(output_path, file.readAll());
}

void Config::initialize_config_directory()
{
    const QFileInfo info(confdir);
    if (info.exists() && !info.isDir()) {
        const QString text = u"ERROR: A file with the same name as the configuration directory "_s %
                             esc(confdir) % u" already exists.<br> Click OK to exit."_s;
        if (!store_hooks::msgCritical(text))
            tw_io::print_line(
                stderr, u"ERROR: A file with the same name as the configuration directory "_s %
                            confdir % u" already exists."_s);
        throw ExitRequest{1};
    }
    progress << u"<br><b>This appears to be the first time you launched Tarnwick.</b><br><br> "
                u"Creating your configuration directory:<br><i>"_s %
                    esc(confdir) % u"</i><br>and initial content."_s;
    if (!QDir().mkpath(confdir))
        throw TracedError(u"Cannot create the configuration directory '"_s % confdir % u"'"_s);
    initialize_config_directory_content();
}

void Config::initialize_config_directory_content()
{
    const bool talk = verbose();
    const Const &c = *m_constants;
    auto in_confdir = [this](const QString &name) { return normal_path(join_path(confdir, name)); };

    progress << QString();
    const QString conf_path = config_file_path();
    if (talk)
        progress << u"Initializing Configuration directory: "_s % esc(conf_path);

    // A file that is there is kept (the user may have changed it); a missing one is
    // made. `made`: the progress text of a new file; `kind` names the file kept.
    const auto keep_or_make = [&](const QString &path, const QString &kind, const QString &made,
                                  const std::function<void()> &make) {
        if (!QFileInfo::exists(path)) {
            make();
            if (talk)
                progress << made;
        } else if (talk) {
            progress << u"Preserving existing "_s % kind % u": "_s % esc(path);
        }
    };

    keep_or_make(conf_path, u"configuration file"_s,
                 u"Creating initial configuration file: "_s % esc(conf_path),
                 [&] { write_config_file(conf_path, load_text_file_from_qrc(c.confPrototype)); });

    const QString setlist_path = in_confdir(setlist_file);
    keep_or_make(setlist_path, u"setlist file"_s,
                 u"Created empty setlist file: "_s % esc(setlist_path), [&] {
                     nlohmann::ordered_json setlist;
                     setlist["current"] = "Default";
                     setlist["setlist"]["Default"] = nlohmann::ordered_json::array();
                     tw_io::save_file(setlist_path,
                                      QByteArray::fromStdString(setlist.dump(2, ' ', true)));
                 });

    const QString audio_path = in_confdir(hostname % u'-' % audiofile_index_file);
    keep_or_make(audio_path, u"audio index file"_s,
                 u"Created empty audio index file: "_s % esc(audio_path), [&] {
                     nlohmann::ordered_json audio;
                     audio["audio_files"] = nlohmann::ordered_json::array();
                     tw_io::save_file(audio_path, tw_gzip::compress(QByteArray::fromStdString(
                                                      audio.dump(2, ' ', true))));
                 });

    const QString map_path = in_confdir(canonical2file);
    keep_or_make(map_path, u"canonical2file file"_s,
                 u"Created empty canonical2file file: "_s % esc(map_path),
                 [&] { tw_io::save_file(map_path, QByteArray()); });

    const QString example_path = in_confdir(example_canonical2file);
    const QString example_src = normal_path(
        join_path(join_path(package_data_directory, canonical_dir), example_canonical2file));
    keep_or_make(example_path, u"example canonical2file file"_s,
                 u"Copied example canonical2file file from: "_s % esc(example_src) %
                     u" to your config directory: "_s % esc(example_path),
                 [&] {
                     QFile src(example_src);
                     if (!src.open(QIODevice::ReadOnly | QIODevice::Text))
                         throw TracedError(u"Cannot read the example map '"_s % example_src %
                                           u"': "_s % src.errorString());
                     tw_io::save_file(example_path, QString::fromUtf8(src.readAll()).toUtf8());
                 });

    // The icons are copied at every run, so a changed icon of a new version arrives.
    const std::pair<QString, QString> icons[] = {{c.TW_Icon_ICO, c.Icon_File_ICO},
                                                 {c.TW_Icon_PNG, c.Icon_File_PNG}};
    for (const auto &[resource, name] : icons) {
        const QString dest = in_confdir(name);
        copy_qrc_file(resource, dest);
        if (talk)
            progress << u"Copied application icon: "_s % esc(resource) % u" To: "_s % esc(dest);
    }
}

void Config::initialize_user_data_dir()
{
    progress << u"Creating your data directory:<br><i>"_s % esc(userdatadir) %
                    u"</i><br>and initial content"_s;
    if (!QDir().mkpath(userdatadir))
        throw TracedError(u"Cannot create the user data directory '"_s % userdatadir % u"'"_s);
    for (const QString &folder : m_constants->Bundled_Directories) {
        const QString src = normal_path(join_path(package_data_directory, folder));
        if (!QFileInfo(src).isDir())
            throw TracedError(u"Package data folder '"_s % src % u"' not found"_s);
        const QString dst = normal_path(join_path(userdatadir, folder));
        const QFileInfo dst_info(dst);
        if (dst_info.exists() || dst_info.isSymLink()) {
            merge_copy(src, dst);
        } else {
            // A new folder is put in place whole: the start checks only that the
            // folders are there, so one that a stopped start left half copied
            // would never be completed. What a stopped copy left is begun again.
            const QString staging = normal_path(join_path(userdatadir, u'.' % folder % u".new"_s));
            QDir(staging).removeRecursively();
            merge_copy(src, staging);
            if (!QDir().rename(staging, dst))
                throw TracedError(u"Cannot put the folder '"_s % staging % u"' in place as '"_s %
                                  dst % u"'"_s);
        }
        if (verbose())
            progress << u"Copied: "_s % esc(src) % u" To: directory: "_s % esc(userdatadir);
    }
}

void Config::initialize_hostname_config()
{
    fb_ini::Section *host = config.section(u"Host"_s);
    if (!host)
        throw TracedError(u"The configuration file "_s % config_file_path() %
                          u" has no 'Host' section"_s);
    const fb_ini::Section *proto = host->section(proto_host_section);
    if (!proto)
        throw TracedError(u"The configuration file "_s % config_file_path() % u" has no '"_s %
                          proto_host_section % u"' in its 'Host' section"_s);
    if (host->has_section(hostname))
        return;

    QStringList earlier = host->section_names();
    earlier.removeAll(proto_host_section);
    // Copied before the new section is added, which may move the prototype.
    const std::vector<fb_ini::Entry> proto_entries = proto->entries();
    fb_ini::Section &added = host->add_section(hostname);
    for (const fb_ini::Entry &e : proto_entries)
        added.add_entry(e);
    save_config();

    progress << QString();
    QString piece;
    if (!earlier.isEmpty())
        piece =
            u"This appears to be the first time you launched Tarnwick on "_s % esc(hostname) %
            u" using a shared configuration directory that had been previously initialized on "_s %
            esc(earlier.join(u", "_s)) % u". "_s;
    piece += u"Adding a host-specific section for your host <i>"_s % esc(hostname) %
             u"</i> to your configuration file: <i>"_s % esc(config_file) % u"</i>"_s;
    progress << piece;
}

void Config::report_progress()
{
    if (progress.isEmpty())
        return;
    progress << u"<br>Click OK to continue."_s;
    store_hooks::msgInfo(progress.join(u"<br>"_s));
    progress.clear();
}

int Config::check_and_repair_files(bool progress_to_stderr)
{
    int count = 0;
    // A failed check is announced (when asked for), repaired and counted.
    const auto repair = [&](const Findings &f, const QString &heading,
                            void (Config::*initialize)()) {
        if (f.ok)
            return;
        if (progress_to_stderr) {
            tw_io::print_line(stderr, heading);
            tw_io::print_lines(stderr, f.findings);
        }
        (this->*initialize)();
        ++count;
    };

    Findings config_dir = check_config_directory();
    // A folder with nothing at the configuration file's path (not even a link) is
    // what a first start leaves when it is stopped right after making the folder:
    // the first start's work is done again, which keeps the files that are there.
    struct stat link_stat {};
    if (config_dir.ok &&
        ::lstat(QFile::encodeName(config_file_path()).constData(), &link_stat) != 0 &&
        errno == ENOENT)
        config_dir = {{u"Config file "_s % config_file_path() % u" not found"_s}, false};
    repair(config_dir, u"Initializing config directory "_s % confdir % u':',
           &Config::initialize_config_directory);
    repair(check_user_data_dir(), u"Initializing user data directory:"_s,
           &Config::initialize_user_data_dir);
    get_config();
    repair(check_hostname_config(), u"Initializing hostname configuration:"_s,
           &Config::initialize_hostname_config);
    set_class_variables();
    const Findings f = check_confdir_content();
    if (!f.ok) {
        QStringList escaped;
        for (const QString &finding : f.findings)
            escaped << esc(finding);
        store_hooks::msgWarn(u"Config directory "_s % esc(confdir) %
                             u" missing one or more expected files<br>"_s %
                             escaped.join(u"<br>"_s) % u"<br>Attempting to repair directory"_s);
        initialize_config_directory_content();
    }
    if (count > 0)
        report_progress();
    return count;
}
