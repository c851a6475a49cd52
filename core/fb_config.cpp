/*
 * Turns the configuration file into answers for setting keys. get_config parses the file into
 * config; set_class_variables checks that against the settings table and fills sources,
 * src_to_source and v. val then resolves a Source key straight from config and other keys from v,
 * so a change to config reaches the latter only after set_class_variables runs again. The typed
 * getters wrap val, save_config writes a document back to the path get_config reads, and the dumps
 * walk config and the table with the password masked.
 */
#include "core/fb_config.h"

#include "core/Store.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_value_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/types.h>

#include <algorithm>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString index_sources_dir = u"Index-Sources"_s;
// The dumps never show the password, not even its length.
const QString password_mask = u"********"_s;

// Items a and b give ['a', 'b']; no items give [].
QString python_list(const QStringList &items)
{
    QStringList quoted;
    for (const QString &item : items)
        quoted << u'\'' % item % u'\'';
    return u'[' % quoted.join(u", "_s) % u']';
}

// Judges the text alone: "~/x" counts as relative, so code that accepts a tilde runs expand_user
// first.
bool is_absolute(const QString &path)
{
    return path.startsWith(u'/');
}

QString variant_dump_text(const QVariant &value)
{
    // One line per setting: a value of several lines is shown with its lines joined.
    return tw_value_text::text(
        value, {.containers = tw_value_text::Containers::string_lists, .line_join = u", "_s});
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and path rules

Config::Config(const Const &c, const QString &confdir_, const QString &userdatadir_)
    : confdir(confdir_), userdatadir(userdatadir_), user_data_directory(userdatadir_),
      m_constants(&c), m_table(c)
{
    // Only the mapped name is kept, because it has to match the [Host] subsection and also goes
    // into file names.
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

QString Config::safe_hostname(const QString &name)
{
    // An empty name still has to give a usable section name and file prefix.
    if (name.isEmpty())
        return u"_"_s;
    QString out = name;
    for (QChar &ch : out) {
        // Letters and digits of any script pass. Each other character is replaced one for one:
        // "studio pc/2" becomes "studio_pc_2".
        if (!ch.isLetterOrNumber() && ch != u'.' && ch != u'-' && ch != u'_')
            ch = u'_';
    }
    return out;
}

QString Config::normal_path(const QString &path)
{
    // An empty path stays empty, so an unset setting does not turn into ".".
    if (path.isEmpty())
        return path;
    const bool absolute = is_absolute(path);
    // "/a//./b/" splits into a, "." and b and comes back as "/a/b"; "./" leaves no parts and gives
    // ".", while "/" stays "/". A ".." is kept because removing "x/.." as text could name another
    // folder when x is a link.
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
    // For "~ann/x" the slash is at 4, so three characters, "ann", are taken. For "~/x" the length
    // is 0, and the empty name means the current user. Without a slash, -1 takes the whole rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        const QByteArray name = user.toLocal8Bit();
        // getpwnam returns storage that a later call may overwrite, so the home folder is copied
        // out right away.
        const struct passwd *pw = ::getpwnam(name.constData());
        if (!pw)
            return path; // an unknown user leaves the path as written
        home = QFile::decodeName(pw->pw_dir);
    }
    // The remainder starts with its own slash, so none is added: "~/x" becomes the home folder
    // followed by "/x".
    return slash < 0 ? home : home % path.mid(slash);
}

QString Config::join_path(const QString &first, const QString &second)
{
    // An absolute second part replaces the first, which is how a stored full path overrides its
    // base folder. An empty first part must not add a slash, or "b" would become "/b".
    if (is_absolute(second) || first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    if (first.endsWith(u'/'))
        return first % second;
    return first % u'/' % second;
}

void Config::fatal(std::FILE *stream, const QString &line)
{
    // The line is printed before the throw, so the message is out whatever the catcher does with
    // the request. Throwing also unwinds the stack, so destructors of local objects run on the
    // way.
    tw_io::print_line(stream, line);
    throw ExitRequest{1};
}

QString Config::esc(const QString &text)
{
    return text.toHtmlEscaped();
}

bool Config::verbose() const
{
    // The temporary Store reaches the shared registry. An unset member reads as an empty record,
    // which is false.
    return Store().get(u"verbose"_s).truth();
}

// ---------------------------------------------------------------------------
// Reading and resolving

void Config::update_dict()
{
    m_table.update_dict();
}

QString Config::config_file_path() const
{
    // Worked out anew on each call, so reading, saving and the error texts follow the current
    // confdir and config_file.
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
        // errno is saved first because the calls below may overwrite it.
        const int error = errno;
        struct stat link_stat {};
        // stat follows links and lstat does not: when the first finds nothing and the second
        // succeeds, the path is itself a link whose target is absent. A circular link fails with
        // another code and gets the system's text below.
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
    // Assigned only when the reading succeeds; if read_file throws, the earlier document stays.
    // The current values in v do not change until set_class_variables runs.
    config = fb_ini::read_file(path);
}

void Config::set_class_variables()
{
    // Cleared first so that a second run, after the file has changed, keeps no source that is
    // gone.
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

    // Collected aside and assigned to v at the end, so a missing setting leaves the earlier
    // current values untouched.
    QMap<QString, QVariant> values;
    for (const SettingEntry &e : table().settings()) {
        // Labels carry no value, and a Source key has one value per source, which
        // resolve_with_source reads from config; neither belongs in v.
        if (e.is_label() || e.section == u"Source")
            continue;
        // Host keys come from this host's subsection of [Host], all others from [System].
        // `missing` names the outermost thing that is absent: the section, then the subsection,
        // then the key. Either it is set, and fatal does not return, or holder is valid when the
        // value is read below.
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
            // The box shows rich text, so the path and the name are escaped for it; the line on
            // standard error stays plain.
            store_hooks::msgCritical(esc(text));
            fatal(stderr, u"ERROR "_s % text);
        }
        const QString stored = holder->value(e.key);
        // Only the exact spelling "True" counts as true; "true", "1" and an empty text give false.
        values.insert(e.key, e.type == u"B" ? QVariant(stored == u"True") : QVariant(stored));
    }
    v = values;
}

const SettingEntry &Config::entry_or_exit(const QString &key) const
{
    const SettingEntry *e = table().find(key);
    // fatal does not return, so the reference handed to val and the resolvers is always to a real
    // entry.
    if (!e)
        fatal(stderr, u"ERROR-DEV: Configuration item "_s % key % u" not in data dictionary"_s);
    return *e;
}

QVariant Config::val(const QString &key, const QString &source) const
{
    const SettingEntry &e = entry_or_exit(key);
    // The source is tested first, so a key outside [Source] asked with one ends in the fatal error
    // there instead of having the source ignored. Without a source, the Source test precedes the
    // label test, so a label in that section gives nothing rather than an error.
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
    // This path is built from the table's file name, not from a stored value, so it is answered
    // before the check that the subsection has the key. Source "Velk" with the name "x.csv" gives
    // Index-Sources/Velk/x.csv under the user data directory.
    if (e.loc == u"s")
        return normal_path(join_path(join_path(sources_dir, source), e.name));
    if (!sub->contains(e.key))
        throw TracedError(u"Source "_s % source % u" in config file "_s % config_file %
                          u" has no '"_s % e.key % u"'"_s);
    const QString stored = sub->value(e.key);
    // A stored absolute folder replaces the Index-Sources base, as join_path lets the second part
    // win.
    if (e.loc == u"f")
        return normal_path(join_path(sources_dir, stored));
    return stored;
}

QVariant Config::resolve_current(const SettingEntry &e) const
{
    const auto it = v.constFind(e.key);
    // Also reached for a key that update_dict added after set_class_variables ran, since v was
    // filled from the table as it stood then.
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
        // Splitting an empty text would give one empty item, hence the separate case. Empty lines
        // inside are kept, unlike in the path lists below: "a", an empty line and "b" give three
        // items.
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
        // An empty single path adds no item, so the loop is skipped and the result is the empty
        // text rather than the base folder.
        items << text;
    }

    QStringList resolved;
    for (const QString &item : items) {
        if (e.loc == u"c") {
            // The tilde is expanded before the test for an absolute path; otherwise "~/x" would be
            // joined to the configuration directory.
            const QString expanded = expand_user(item);
            resolved << normal_path(is_absolute(expanded) ? expanded
                                                          : join_path(confdir, expanded));
        } else if (e.loc == u"C") {
            // On host "studio" a stored "a.txt" becomes studio-a.txt in the configuration
            // directory, so hosts that share the directory get files of their own.
            resolved << normal_path(join_path(confdir, hostname % u'-' % item));
        } else if (e.loc == u"i") {
            // No tilde is expanded for this code; a leading "~" is an ordinary character of the
            // name.
            resolved << normal_path(join_path(userdatadir, item));
        } else if (e.loc == u"a") {
            // Nothing is joined here, so a relative path stays relative.
            resolved << normal_path(expand_user(item));
        } else {
            // Reached only when there is an item to resolve; an empty setting with an unknown code
            // passes without an error.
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
    // List items are joined again with line breaks, the form in which the file stores them. A bool
    // would read "true" or "false" here, not the file's "True", so flags are better asked through
    // val_bool.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u'\n');
    return value.toString();
}

QStringList Config::val_list(const QString &key, const QString &source) const
{
    const QVariant value = val(key, source);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // No value and an empty text both mean no items; a single text becomes a list of one, so
    // callers can loop over either kind of key.
    if (!value.isValid() || value.toString().isEmpty())
        return {};
    return {value.toString()};
}

bool Config::val_bool(const QString &key, const QString &source) const
{
    const QVariant value = val(key, source);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // A key that is not of the B type arrives as text and is held to the same exact spelling as in
    // set_class_variables.
    return value.toString() == u"True";
}

QString Config::get_source_path(const QString &source) const
{
    // Must give the same folder as the "s" branch of resolve_with_source. The source is not looked
    // up, so an unknown name also yields a path.
    return normal_path(join_path(join_path(userdatadir, index_sources_dir), source));
}

void Config::do_nastygram(const QString &key, const QString &path) const
{
    const SettingEntry *e = table().find(key);
    if (!e)
        fatal(stderr, u"ERROR-DEV: option "_s % key % u" not found in config_data_dict"_s);
    // An entry without a title is shown under its key, so the message still names the option.
    const QString title = e->title.isEmpty() ? key : e->title;
    store_hooks::msgWarn(
        u"It appears that you have not configured the option<br><br> &nbsp;&nbsp;'"_s % esc(title) %
        u"'<br><br> or the location:<br><br> &nbsp;&nbsp;'"_s % esc(path) %
        u"'<br><br> is not a full path to a file.<br> Please check your "
        u"configuration in:<br><br> &nbsp;&nbsp;<i>File->Settings</i>."_s);
}

// ---------------------------------------------------------------------------
// Writing

void Config::write_config_file(const QString &path, const fb_ini::Document &data, bool backup) const
{
    // The file holds the database password: it is private, and so is its backup.
    tw_io::save_file(path, fb_ini::write(data).toUtf8(), {.owner_only = true, .backup = backup});
}

void Config::save_config(const fb_ini::Document &data) const
{
    // Writes the given document only: config and v stay as they are, so a caller saving a changed
    // copy has to take it over itself before val can answer from it.
    write_config_file(config_file_path(), data, true);
}

// ---------------------------------------------------------------------------
// Developer dumps

QStringList Config::print_nested_dict_lines(const fb_ini::Section &section, int level) const
{
    QStringList lines;
    const QString pad(4 * level, u' ');
    const QString deeper(4 * (level + 1), u' ');
    for (const fb_ini::Entry &e : section.entries()) {
        // Masked before the test for line breaks, so the password is hidden at any depth and a
        // value of several lines does not show even its line count.
        const QString value = e.key == u"database_password" ? password_mask : e.value;
        if (value.contains(u'\n')) {
            // At level 1 a key with two lines gives the key and a colon after 4 blanks, then each
            // line after 8.
            lines << pad % e.key % u':';
            for (const QString &line : value.split(u'\n'))
                lines << deeper % line;
        } else {
            lines << pad % e.key % u": "_s % value;
        }
    }
    // A section's own entries come before its subsections, which are indented one level further.
    for (const fb_ini::Section &sub : section.sections()) {
        lines << pad % sub.name() % u':';
        lines << print_nested_dict_lines(sub, level + 1);
    }
    return lines;
}

void Config::print_nested_dict(const fb_ini::Section &section, int level) const
{
    tw_io::print_lines(stdout, print_nested_dict_lines(section, level));
}

QStringList Config::show_settings_lines() const
{
    return print_nested_dict_lines(config.root);
}

void Config::show_settings() const
{
    tw_io::print_lines(stdout, show_settings_lines());
}

QStringList Config::show_datadict_lines() const
{
    QStringList lines;
    const fb_ini::Section *host = config.section(u"Host"_s);
    const fb_ini::Section *source_section = config.section(u"Source"_s);
    // Absent sections are listed as empty, so the dump also works on an incomplete configuration.
    const QStringList source_names =
        source_section ? source_section->section_names() : QStringList();
    lines << u"Hosts: "_s % python_list(host ? host->section_names() : QStringList());
    lines << u"Sources: "_s % python_list(source_names);
    lines << QString();
    lines << u"Definition of (loc) field"_s;
    lines << table().locDef;

    // Pointers are sorted instead of entries, which leaves the table in its own order; they hold
    // only while the table is unchanged.
    std::vector<const SettingEntry *> sorted;
    for (const SettingEntry &e : table().settings())
        sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(),
              [](const SettingEntry *a, const SettingEntry *b) { return a->key < b->key; });

    auto line = [this](const SettingEntry &e, const QString &source) -> QString {
        QString value;
        // Tested before val is asked, so the password never enters the line.
        if (e.key == u"database_password") {
            value = password_mask;
        } else {
            // A std::exception from val turns into "na", so one key that cannot be resolved does
            // not end the listing.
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
            // A Source key gets one line per source, and no line at all when there are none.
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
    tw_io::print_lines(stdout, show_datadict_lines());
}
