// The settings cycle's checks and save: what the dialog's values must satisfy, and
// how they go into the configuration data and the file.

#include "core/fb_config.h"

#include "core/Store.h"
#include "core/fb_db.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// A folder list and the root its entries stand under, with the word that names
// the kind of media in the error text.
struct FolderSetting {
    const char16_t *list;
    const char16_t *root;
    const char16_t *kind;
};

constexpr FolderSetting folder_settings[] = {
    {u"music_file_folders", u"music_file_root", u"Music"},
    {u"audio_folders", u"audio_file_root", u"Audio"},
    {u"midi_folders", u"midi_file_root", u"MIDI"},
    {u"chordpro_folders", u"chordpro_file_root", u"Chordpro"},
    {u"jjazz_folders", u"jjazz_file_root", u"JJazz"},
};

bool mysql_driver()
{
    const Value driver = Store().get(u"driver"_s);
    return driver.is_record() && driver.record()->entry(u"mysql"_s).truth();
}

fb_ini::Section &section_of(fb_ini::Section &parent, const QString &name)
{
    if (fb_ini::Section *found = parent.section(name))
        return *found;
    return parent.add_section(name);
}

} // namespace

bool Config::validate_config(const QMap<QString, QVariant> &values)
{
    validate_errors.clear();
    validate_error_keys.clear();
    auto error = [this](const QString &text, const QStringList &keys) {
        validate_errors << text;
        validate_error_keys << keys;
    };
    auto text_of = [&values](const QString &key) { return values.value(key).toString(); };

    for (const FolderSetting &setting : folder_settings) {
        const QString list_key = QString::fromUtf16(setting.list);
        const QString root_key = QString::fromUtf16(setting.root);
        const QString list = text_of(list_key);
        const QString root_text = text_of(root_key);
        // A media kind the user has not set up at all is no error: a fresh
        // configuration would otherwise be refused until every kind had a folder.
        if (list.isEmpty() && root_text.isEmpty())
            continue;
        const QString root = expand_user(root_text);
        // An empty list checks the root itself.
        for (const QString &item : list.split(u'\n')) {
            const QString path = join_path(root, item);
            if (QFileInfo(path).isDir())
                continue;
            error(QString::fromUtf16(setting.kind) % u" folder '"_s % path % u"' not found."_s,
                  {item.isEmpty() ? root_key : list_key});
        }
    }

    const QString soundfont = text_of(u"soundfont_file"_s);
    if (!soundfont.isEmpty() && !QFileInfo(soundfont).isFile() &&
        !QFileInfo(expand_user(soundfont)).isFile())
        error(u"Soundfont file '"_s % soundfont % u"' not found."_s, {u"soundfont_file"_s});

    const QString user = text_of(u"database_user"_s);
    const QString password = text_of(u"database_password"_s);
    if (mysql_driver() && !user.isEmpty() && !password.isEmpty()) {
        try {
            // Opened only to see that the login works; it closes here.
            DbConnection::open_mysql(mysql_database, user, password);
        } catch (const DbError &e) {
            const QStringList keys{u"database_user"_s, u"database_password"_s};
            error(u"Error accessing "_s % mysql_database % u" database:"_s, keys);
            error(u'\t' % e.message(), keys);
        }
    }
    return validate_errors.isEmpty();
}

fb_ini::Document Config::do_configure_save(fb_ini::Document data,
                                           const QMap<QString, QVariant> &values) const
{
    for (const SettingEntry &e : table().settings()) {
        if (!e.show || e.is_label())
            continue;
        const auto it = values.constFind(e.key);
        if (it == values.constEnd())
            continue;
        const QString text =
            e.type == u"B" ? (it->toBool() ? u"True"_s : u"False"_s) : it->toString();
        fb_ini::Section &holder = e.section == u"Host"
                                      ? section_of(section_of(data.root, u"Host"_s), hostname)
                                      : section_of(data.root, e.section);
        holder.set(e.key, text);
    }
    save_config(data);
    return data;
}
