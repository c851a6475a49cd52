#include "core/fb_config.h"

#include "core/Store.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "core/tw_messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString proto_host_section = u"ProtoHostnameSection"_s;
const QString index_sources_dir = u"Index-Sources"_s;
// The dumps never show the password, not even its length.
const QString password_mask = u"********"_s;

void print_line(std::FILE *stream, const QString &line)
{
    std::fputs((line % u'\n').toUtf8().constData(), stream);
    std::fflush(stream);
}

// A fatal configuration error: its one line, then the end of the process through
// the entry, so that tests and converters see the request rather than an exit.
[[noreturn]] void fatal(std::FILE *stream, const QString &line)
{
    print_line(stream, line);
    throw ExitRequest{1};
}

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString python_list(const QStringList &items)
{
    QStringList quoted;
    for (const QString &item : items)
        quoted << u'\'' % item % u'\'';
    return u'[' % quoted.join(u", "_s) % u']';
}

bool is_absolute(const QString &path)
{
    return path.startsWith(u'/');
}

void save_bytes(const QString &path, const QByteArray &bytes, bool owner_only)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TracedError(u"Cannot write '"_s % path % u"': "_s % file.errorString());
    // The permissions go on the temporary file before any byte is written, so the
    // password never stands in a file that others can read, not even briefly.
    if (owner_only && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw TracedError(u"Cannot restrict the permissions of '"_s % path % u"'"_s);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw TracedError(u"Cannot write '"_s % path % u"': "_s % file.errorString());
}

// Copies the permission bits and the access and modification times of one path
// to another.
void copy_stat(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    struct stat st {};
    if (::stat(src.constData(), &st) != 0)
        throw TracedError(u"Cannot read the attributes of '"_s % from % u"'"_s);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::chmod(dst.constData(), st.st_mode & 07777) != 0 ||
        ::utimensat(AT_FDCWD, dst.constData(), times, 0) != 0)
        throw TracedError(u"Cannot set the attributes of '"_s % to % u"'"_s);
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
            if (!QFile::copy(item.filePath(), target))
                throw TracedError(u"Cannot copy '"_s % item.filePath() % u"' to '"_s % target %
                                  u"'"_s);
            copy_stat(item.filePath(), target);
        }
    }
    if (created)
        copy_stat(src, dst);
}

QString variant_dump_text(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return python_list(value.toStringList());
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    default:
        break;
    }
    if (!value.isValid())
        return u"None"_s;
    return value.toString().split(u'\n').join(u", "_s);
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
// Construction and path rules

Config::Config(const QString &confdir_, const QString &userdatadir_)
    : confdir(confdir_), userdatadir(userdatadir_), user_data_directory(userdatadir_)
{
    const Const &c = fb_config_data::constants();
    hostname = safe_hostname(c.Hostname);
    config_file = c.Config_File;
    mysql_database = c.MySql_DB;
    sqlite_database = c.SqLite_DB_File;
    package_data_directory = c.Package_Data_Directory;
    canonical_dir = c.Canonical_Dir;
    audiofile_index_file = c.audioFileIndexFile;
    setlist_file = c.Setlist_File;
    canonical2file = c.Canonical2File;
    example_canonical2file = c.Example_Canonical2File;
}

namespace {
std::unique_ptr<Config> &instance_slot()
{
    static std::unique_ptr<Config> slot;
    return slot;
}
} // namespace

Config *Config::instance(const QString &confdir_, const QString &userdatadir_)
{
    std::unique_ptr<Config> &slot = instance_slot();
    if (!slot) {
        slot = std::make_unique<Config>(confdir_, userdatadir_);
        Store().set_service(u"conf"_s, slot.get());
    }
    return slot.get();
}

Config *Config::instance()
{
    return instance_slot().get();
}

QString Config::safe_hostname(const QString &name)
{
    if (name.isEmpty())
        return u"_"_s;
    QString out = name;
    for (QChar &ch : out) {
        if (!ch.isLetterOrNumber() && ch != u'.' && ch != u'-' && ch != u'_')
            ch = u'_';
    }
    return out;
}

QString Config::normal_path(const QString &path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = is_absolute(path);
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(u"."_s);
    const QString joined = parts.join(u'/');
    if (absolute)
        return u'/' % joined;
    return joined.isEmpty() ? u"."_s : joined;
}

QString Config::expand_user(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        const QByteArray name = user.toLocal8Bit();
        const struct passwd *pw = ::getpwnam(name.constData());
        if (!pw)
            return path; // an unknown user leaves the path as written
        home = QFile::decodeName(pw->pw_dir);
    }
    return slash < 0 ? home : home % path.mid(slash);
}

QString Config::join_path(const QString &first, const QString &second)
{
    if (is_absolute(second) || first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    if (first.endsWith(u'/'))
        return first % second;
    return first % u'/' % second;
}

bool Config::verbose() const
{
    return Store().get(u"verbose"_s).truth();
}

// ---------------------------------------------------------------------------
// Reading and resolving

void Config::update_dict()
{
    configDataDict::instance().update_dict();
}

QString Config::config_file_path() const
{
    return normal_path(join_path(confdir, config_file));
}

void Config::get_config()
{
    const QString path = config_file_path();
    // "Not found" only when nothing is there: a folder, a pipe (which would block the
    // read), a link that leads nowhere or in a circle, or a folder on the way that
    // may not be searched each say what stands in the way.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int error = errno;
        struct stat link_stat {};
        if (error == ENOENT && ::lstat(native.constData(), &link_stat) == 0)
            throw TracedError(u"Configuration file '"_s % path % u"' is a link to '"_s %
                              QFileInfo(path).symLinkTarget() % u"', which does not exist"_s);
        if (error == ENOENT)
            throw TracedError(u"Configuration file '"_s % path % u"' not found"_s);
        throw TracedError(u"Configuration file '"_s % path % u"' cannot be reached: "_s %
                          QString::fromLocal8Bit(std::strerror(error)));
    }
    if (S_ISDIR(st.st_mode))
        throw TracedError(u"Configuration file '"_s % path % u"' is a folder, not a file"_s);
    if (!S_ISREG(st.st_mode))
        throw TracedError(u"Configuration file '"_s % path % u"' is not a regular file"_s);
    config = fb_ini::read_file(path);
}

void Config::set_class_variables()
{
    sources.clear();
    src_to_source.clear();
    const fb_ini::Section *source_section = config.section(u"Source"_s);
    if (!source_section)
        throw TracedError(u"At set_class_variables() config file "_s % config_file %
                          u" has no 'Source' section"_s);
    sources = source_section->section_names();
    for (const fb_ini::Section &sub : source_section->sections()) {
        if (!sub.contains(u"src"_s))
            fatal(stdout, u"ERROR: At set_class_variables() config file "_s % config_file %
                              u" missing 'src' for "_s % sub.name() % u" in 'Source' section"_s);
        src_to_source.insert(sub.value(u"src"_s), sub.name());
    }

    QMap<QString, QVariant> values;
    for (const SettingEntry &e : table().settings()) {
        if (e.is_label() || e.section == u"Source")
            continue;
        const fb_ini::Section *holder = nullptr;
        QString missing;
        if (e.section == u"Host") {
            const fb_ini::Section *host = config.section(u"Host"_s);
            if (!host)
                missing = u"Host"_s;
            else if (!(holder = host->section(hostname)))
                missing = hostname;
        } else {
            if (!(holder = config.section(u"System"_s)))
                missing = u"System"_s;
        }
        if (holder && !holder->contains(e.key))
            missing = e.key;
        if (!missing.isEmpty()) {
            const QString text = u"Your configuration file '"_s % config_file_path() %
                                 u"' is missing '"_s % missing % u"' setting"_s;
            tw_messages::call(u"msgCritical"_s, esc(text));
            fatal(stderr, u"ERROR "_s % text);
        }
        const QString stored = holder->value(e.key);
        values.insert(e.key, e.type == u"B" ? QVariant(stored == u"True") : QVariant(stored));
    }
    v = values;
}

const SettingEntry &Config::entry_or_exit(const QString &key) const
{
    const SettingEntry *e = table().find(key);
    if (!e)
        fatal(stderr, u"ERROR-DEV: Configuration item "_s % key % u" not in data dictionary"_s);
    return *e;
}

QVariant Config::val(const QString &key, const QString &source) const
{
    const SettingEntry &e = entry_or_exit(key);
    if (!source.isEmpty())
        return resolve_with_source(e, source);
    if (e.section == u"Source")
        return {};
    if (e.is_label())
        throw TracedError(u"Configuration item "_s % key % u" is a label and has no value"_s);
    return resolve_current(e);
}

QVariant Config::resolve_with_source(const SettingEntry &e, const QString &source) const
{
    const fb_ini::Section *source_section = config.section(u"Source"_s);
    const fb_ini::Section *sub = source_section ? source_section->section(source) : nullptr;
    if (!sub)
        fatal(stderr, u"ERROR-DEV: Source "_s % source % u" section not found in config file "_s %
                          config_file);
    if (e.section != u"Source")
        fatal(stderr, u"ERROR-DEV: Configuration item "_s % e.key %
                          u" does not match 'Source' section in config file "_s % config_file);

    const QString sources_dir = join_path(userdatadir, index_sources_dir);
    if (e.loc == u"s")
        return normal_path(join_path(join_path(sources_dir, source), e.name));
    if (!sub->contains(e.key))
        throw TracedError(u"Source "_s % source % u" in config file "_s % config_file %
                          u" has no '"_s % e.key % u"'"_s);
    const QString stored = sub->value(e.key);
    if (e.loc == u"f")
        return normal_path(join_path(sources_dir, stored));
    return stored;
}

QVariant Config::resolve_current(const SettingEntry &e) const
{
    const auto it = v.constFind(e.key);
    if (it == v.constEnd())
        throw TracedError(u"Configuration item "_s % e.key %
                          u" has no value yet: the configuration has not been read"_s);
    const QVariant &current = *it;

    if (e.loc == u"-") {
        if (current.typeId() == QMetaType::Bool)
            return current;
        const QString text = current.toString();
        if (!e.is_list())
            return text;
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }

    const QString text = current.toString();
    QStringList items;
    if (e.is_list()) {
        // An empty line would otherwise resolve to the folder it is joined to.
        for (const QString &item : text.split(u'\n')) {
            if (!item.isEmpty())
                items << item;
        }
    } else if (!text.isEmpty()) {
        items << text;
    }

    QStringList resolved;
    for (const QString &item : items) {
        if (e.loc == u"c") {
            const QString expanded = expand_user(item);
            resolved << normal_path(is_absolute(expanded) ? expanded
                                                          : join_path(confdir, expanded));
        } else if (e.loc == u"C") {
            resolved << normal_path(join_path(confdir, hostname % u'-' % item));
        } else if (e.loc == u"i") {
            resolved << normal_path(join_path(userdatadir, item));
        } else if (e.loc == u"a") {
            resolved << normal_path(expand_user(item));
        } else {
            throw TracedError(u"Configuration item "_s % e.key %
                              u" has the unknown location code '"_s % e.loc % u"'"_s);
        }
    }
    if (e.is_list())
        return resolved;
    return resolved.isEmpty() ? QString() : resolved.first();
}

QString Config::val_text(const QString &key, const QString &source) const
{
    const QVariant value = val(key, source);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u'\n');
    return value.toString();
}

QStringList Config::val_list(const QString &key, const QString &source) const
{
    const QVariant value = val(key, source);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (!value.isValid() || value.toString().isEmpty())
        return {};
    return {value.toString()};
}

bool Config::val_bool(const QString &key, const QString &source) const
{
    const QVariant value = val(key, source);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.toString() == u"True";
}

QString Config::get_source_path(const QString &source) const
{
    return normal_path(join_path(join_path(userdatadir, index_sources_dir), source));
}

void Config::do_nastygram(const QString &key, const QString &path) const
{
    const SettingEntry *e = table().find(key);
    if (!e)
        fatal(stderr, u"ERROR-DEV: option "_s % key % u" not found in config_data_dict"_s);
    const QString title = e->title.isEmpty() ? key : e->title;
    tw_messages::call(
        u"msgWarn"_s,
        u"It appears that you have not configured the option<br><br> &nbsp;&nbsp;'"_s % esc(title) %
            u"'<br><br> or the location:<br><br> &nbsp;&nbsp;'"_s % esc(path) %
            u"'<br><br> is not a full path to a file.<br> Please check your "
            u"configuration in:<br><br> &nbsp;&nbsp;<i>File->Settings</i>."_s);
}

// ---------------------------------------------------------------------------
// Writing

void Config::write_config_file(const QString &path, const fb_ini::Document &data) const
{
    save_bytes(path, fb_ini::write(data).toUtf8(), true);
}

void Config::save_config(const fb_ini::Document &data) const
{
    const QString path = config_file_path();
    if (QFileInfo::exists(path)) {
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly))
            throw TracedError(u"Cannot read '"_s % path % u"' to back it up: "_s %
                              current.errorString());
        save_bytes(path % u".bak"_s, current.readAll(), true);
    }
    write_config_file(path, data);
}

// ---------------------------------------------------------------------------
// Developer dumps

QStringList Config::print_nested_dict_lines(const fb_ini::Section &section, int level) const
{
    QStringList lines;
    const QString pad(4 * level, u' ');
    const QString deeper(4 * (level + 1), u' ');
    for (const fb_ini::Entry &e : section.entries()) {
        const QString value = e.key == u"database_password" ? password_mask : e.value;
        if (value.contains(u'\n')) {
            lines << pad % e.key % u':';
            for (const QString &line : value.split(u'\n'))
                lines << deeper % line;
        } else {
            lines << pad % e.key % u": "_s % value;
        }
    }
    for (const fb_ini::Section &sub : section.sections()) {
        lines << pad % sub.name() % u':';
        lines << print_nested_dict_lines(sub, level + 1);
    }
    return lines;
}

void Config::print_nested_dict(const fb_ini::Section &section, int level) const
{
    for (const QString &line : print_nested_dict_lines(section, level))
        print_line(stdout, line);
}

QStringList Config::show_settings_lines() const
{
    return print_nested_dict_lines(config.root);
}

void Config::show_settings() const
{
    for (const QString &line : show_settings_lines())
        print_line(stdout, line);
}

QStringList Config::show_datadict_lines() const
{
    QStringList lines;
    const fb_ini::Section *host = config.section(u"Host"_s);
    const fb_ini::Section *source_section = config.section(u"Source"_s);
    const QStringList source_names =
        source_section ? source_section->section_names() : QStringList();
    lines << u"Hosts: "_s % python_list(host ? host->section_names() : QStringList());
    lines << u"Sources: "_s % python_list(source_names);
    lines << QString();
    lines << u"Definition of (loc) field"_s;
    lines << table().locDef;

    std::vector<const SettingEntry *> sorted;
    for (const SettingEntry &e : table().settings())
        sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(),
              [](const SettingEntry *a, const SettingEntry *b) { return a->key < b->key; });

    auto line = [this](const SettingEntry &e, const QString &source) -> QString {
        QString value;
        if (e.key == u"database_password") {
            value = password_mask;
        } else {
            try {
                value = variant_dump_text(val(e.key, source));
            } catch (const std::exception &) {
                value = u"na"_s;
            }
        }
        return e.key.rightJustified(30) % u" ("_s % e.loc % u") : "_s % value;
    };
    for (const SettingEntry *e : sorted) {
        if (e->section == u"Source") {
            for (const QString &source : source_names)
                lines << line(*e, source);
        } else {
            lines << line(*e, QString());
        }
    }
    return lines;
}

void Config::show_datadict() const
{
    for (const QString &line : show_datadict_lines())
        print_line(stdout, line);
}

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
    for (const QString &folder : fb_config_data::constants().Bundled_Directories) {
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

    static int connection_number = 0;
    const QString name = u"tw_check_database_"_s % QString::number(++connection_number);
    Findings out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, name);
        db.setHostName(u"localhost"_s);
        db.setUserName(val_text(u"database_user"_s));
        db.setPassword(val_text(u"database_password"_s));
        db.setDatabaseName(mysql_database);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            const QString text =
                error.databaseText().isEmpty() ? error.text() : error.databaseText();
            out = {{u"ERROR: Connect to MySql database "_s % mysql_database % u" failed, type: "_s %
                    sql_error_kind(error.type()) % u", value: "_s % text},
                   false};
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// ---------------------------------------------------------------------------
// First-run file work

fb_ini::Document Config::load_text_file_from_qrc(const QString &qrc_path) const
{
    QFile file(qrc_path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text = u"Failed to open item from resource: "_s % qrc_path;
        // Without a message box (a command tool) the reason still gets out.
        if (!tw_messages::call(u"msgCritical"_s, esc(text)))
            print_line(stderr, text);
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
    save_bytes(output_path, file.readAll(), false);
}

void Config::initialize_config_directory()
{
    const QFileInfo info(confdir);
    if (info.exists() && !info.isDir()) {
        const QString text = u"ERROR: A file with the same name as the configuration directory "_s %
                             esc(confdir) % u" already exists.<br> Click OK to exit."_s;
        if (!tw_messages::call(u"msgCritical"_s, text))
            print_line(stderr,
                       u"ERROR: A file with the same name as the configuration directory "_s %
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
    const Const &c = fb_config_data::constants();
    auto in_confdir = [this](const QString &name) { return normal_path(join_path(confdir, name)); };

    progress << QString();
    const QString conf_path = config_file_path();
    if (talk)
        progress << u"Initializing Configuration directory: "_s % esc(conf_path);

    if (!QFileInfo::exists(conf_path)) {
        write_config_file(conf_path, load_text_file_from_qrc(c.confPrototype));
        if (talk)
            progress << u"Creating initial configuration file: "_s % esc(conf_path);
    } else if (talk) {
        progress << u"Preserving existing configuration file: "_s % esc(conf_path);
    }

    const QString setlist_path = in_confdir(setlist_file);
    if (!QFileInfo::exists(setlist_path)) {
        nlohmann::ordered_json setlist;
        setlist["current"] = "Default";
        setlist["setlist"]["Default"] = nlohmann::ordered_json::array();
        save_bytes(setlist_path, QByteArray::fromStdString(setlist.dump(2, ' ', true)), false);
        if (talk)
            progress << u"Created empty setlist file: "_s % esc(setlist_path);
    } else if (talk) {
        progress << u"Preserving existing setlist file: "_s % esc(setlist_path);
    }

    const QString audio_path = in_confdir(hostname % u'-' % audiofile_index_file);
    if (!QFileInfo::exists(audio_path)) {
        nlohmann::ordered_json audio;
        audio["audio_files"] = nlohmann::ordered_json::array();
        save_bytes(audio_path,
                   tw_gzip::compress(QByteArray::fromStdString(audio.dump(2, ' ', true))), false);
        if (talk)
            progress << u"Created empty audio index file: "_s % esc(audio_path);
    } else if (talk) {
        progress << u"Preserving existing audio index file: "_s % esc(audio_path);
    }

    const QString map_path = in_confdir(canonical2file);
    if (!QFileInfo::exists(map_path)) {
        save_bytes(map_path, QByteArray(), false);
        if (talk)
            progress << u"Created empty canonical2file file: "_s % esc(map_path);
    } else if (talk) {
        progress << u"Preserving existing canonical2file file: "_s % esc(map_path);
    }

    const QString example_path = in_confdir(example_canonical2file);
    if (!QFileInfo::exists(example_path)) {
        const QString example_src = normal_path(
            join_path(join_path(package_data_directory, canonical_dir), example_canonical2file));
        QFile src(example_src);
        if (!src.open(QIODevice::ReadOnly | QIODevice::Text))
            throw TracedError(u"Cannot read the example map '"_s % example_src % u"': "_s %
                              src.errorString());
        save_bytes(example_path, QString::fromUtf8(src.readAll()).toUtf8(), false);
        if (talk)
            progress << u"Copied example canonical2file file from: "_s % esc(example_src) %
                            u" to your config directory: "_s % esc(example_path);
    } else if (talk) {
        progress << u"Preserving existing example canonical2file file: "_s % esc(example_path);
    }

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
    for (const QString &folder : fb_config_data::constants().Bundled_Directories) {
        const QString src = normal_path(join_path(package_data_directory, folder));
        if (!QFileInfo(src).isDir())
            throw TracedError(u"Package data folder '"_s % src % u"' not found"_s);
        merge_copy(src, normal_path(join_path(userdatadir, folder)));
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
    tw_messages::call(u"msgInfo"_s, progress.join(u"<br>"_s));
    progress.clear();
}

int Config::check_and_repair_files(bool progress_to_stderr)
{
    int count = 0;
    auto announce = [progress_to_stderr](const QString &heading, const Findings &f) {
        if (!progress_to_stderr)
            return;
        print_line(stderr, heading);
        for (const QString &finding : f.findings)
            print_line(stderr, finding);
    };

    Findings f = check_config_directory();
    if (!f.ok) {
        announce(u"Initializing config directory "_s % confdir % u':', f);
        initialize_config_directory();
        ++count;
    }
    f = check_user_data_dir();
    if (!f.ok) {
        announce(u"Initializing user data directory:"_s, f);
        initialize_user_data_dir();
        ++count;
    }
    get_config();
    f = check_hostname_config();
    if (!f.ok) {
        announce(u"Initializing hostname configuration:"_s, f);
        initialize_hostname_config();
        ++count;
    }
    set_class_variables();
    f = check_confdir_content();
    if (!f.ok) {
        QStringList escaped;
        for (const QString &finding : f.findings)
            escaped << esc(finding);
        tw_messages::call(u"msgWarn"_s, u"Config directory "_s % esc(confdir) %
                                            u" missing one or more expected files<br>"_s %
                                            escaped.join(u"<br>"_s) %
                                            u"<br>Attempting to repair directory"_s);
        initialize_config_directory_content();
    }
    if (count > 0)
        report_progress();
    return count;
}
