#pragma once

// The configuration object. Every process (the application, each command tool,
// each converter) has one, made by its Services from the configuration directory
// and user data directory and held as the Store member `conf`; it reads
// "tarnwick_qt.conf", copies the system-wide values and those of this host into
// its current values, and from then on answers `val`.
//
// Calling order:
//     Config *conf = &services.conf(); // or Store().conf()
//     conf->update_dict();          // when the process may use "-d mysql"
//     conf->get_config();           // reads the file (errors name file and line)
//     conf->set_class_variables();  // sources, src map, current values
//     conf->val_text(u"music_file_root"_s);
//     conf->val_list(u"canonical2file"_s);
//     conf->val_text(u"folder"_s, u"Velk"_s);
//
// `val` returns the stored text (QString), a truth value (bool), a list of texts
// (QStringList) or a path (QString), as the key's location code says:
//     "-"  the text as stored; bool for a B key; the list of lines for a list key
//     "a"  a leading "~" or "~user" expanded
//     "c"  "~" expanded; a relative path joined to the configuration directory
//     "C"  the configuration directory / host name + "-" + the stored name
//     "i"  joined to the user data directory (an absolute path stays as it is)
//     "s"  with a source: userdata/Index-Sources/<source>/<the table's file name>
//     "f"  with a source: userdata/Index-Sources/<stored folder>
// Paths come in normal form: repeated separators collapsed, "." and a trailing
// separator dropped, ".." kept. `val` never looks at the disk. A Source key asked
// without a source gives an invalid QVariant ("nothing"). An empty path setting
// gives the empty text or the empty list; a path list drops empty lines.
//
// Fatal configuration errors print their line and throw ExitRequest{1}: a key the
// table lacks, a missing Host or System setting, a source without `src`, a source
// that [Source] lacks, a source given for a key outside [Source], and
// do_nastygram with an unknown key. Other failures (no [Source] section, a missing
// `folder`, a label key asked of `val`, a file that cannot be read or written) are
// TracedErrors for the caller's guard.

#include "core/fb_config_data.h"
#include "core/fb_ini.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

class DbConnection;
class QPalette;
class runExtCommandToPopup;
#include <cstdio>
#include <memory>

// The findings of a configuration check: the texts of what is missing, and true
// when nothing is.
struct Findings {
    QStringList findings;
    bool ok = true;
};

class Config {
public:
    // A configuration object with a settings table of its own, registered nowhere
    // (the process's one is made and registered by Services). The constants must
    // outlive it.
    Config(const Const &constants, const QString &confdir, const QString &userdatadir);

    // The host name as it may stand in a file name or a section name: characters
    // other than letters, digits, ".", "-" and "_" become "_". Every user of the
    // host name goes through this one mapping.
    static QString safe_hostname(const QString &hostname);
    // The path rules of `val`.
    static QString normal_path(const QString &path);
    static QString expand_user(const QString &path);
    static QString join_path(const QString &first, const QString &second);

    // Settings resolution. update_dict adds the MySQL login keys to this object's
    // own table.
    void update_dict();
    void get_config();
    void set_class_variables();
    QVariant val(const QString &key, const QString &source = {}) const;
    QString val_text(const QString &key, const QString &source = {}) const;
    QStringList val_list(const QString &key, const QString &source = {}) const;
    bool val_bool(const QString &key, const QString &source = {}) const;
    QString get_source_path(const QString &source) const;
    QStringList get_sources() const { return sources; }
    // The source name of a src code (the later subsection when two share a code),
    // or the empty text.
    QString source_of_src(const QString &src) const { return src_to_source.value(src); }
    void do_nastygram(const QString &key, const QString &path) const;

    // Writes the configuration data to "tarnwick_qt.conf" (owner-only), after
    // copying an existing file to "tarnwick_qt.conf.bak" (owner-only too).
    void save_config(const fb_ini::Document &data) const;
    void save_config() const { save_config(config); }
    QString config_file_path() const;

    // Developer dumps on standard output; the *_lines forms give the lines.
    QStringList print_nested_dict_lines(const fb_ini::Section &section, int level = 0) const;
    void print_nested_dict(const fb_ini::Section &section, int level = 0) const;
    QStringList show_settings_lines() const;
    void show_settings() const;
    QStringList show_datadict_lines() const;
    void show_datadict() const;

    // Configuration checks; each changes nothing. These and the first-run work
    // below are in core/fb_config_firstrun.cpp.
    Findings check_config_directory() const;
    Findings check_user_data_dir() const;
    Findings check_hostname_config() const;
    Findings check_confdir_content() const;
    Findings check_music_index_dir() const;
    Findings check_database(const QString &dbtype = {}) const;
    // The configured MySQL database, opened as the configured user; DbError when it
    // does not open.
    std::unique_ptr<DbConnection> open_mysql() const;

    // First-run file work. The repairs append rich-text pieces to `progress`.
    void initialize_config_directory();
    void initialize_config_directory_content();
    void initialize_user_data_dir();
    void initialize_hostname_config();
    void report_progress();
    fb_ini::Document load_text_file_from_qrc(const QString &qrc_path) const;
    void copy_qrc_file(const QString &qrc_path, const QString &output_path) const;
    // The checks and repairs of the configuration directory, the user data
    // directory and this host's subsection, with get_config and
    // set_class_variables between them, as the graphical start-up runs them
    // before the Music-Index and database steps. With `progress_to_stderr` each
    // repair but the content repair is announced on standard error with the
    // findings. Returns how many counted repairs ran; the report is shown (and the
    // count starts again) when it is not zero.
    int check_and_repair_files(bool progress_to_stderr = false);

    // The graphical half of the first start (core/fb_config_firstrun_ui.cpp): the
    // Music-Index conversion and the first full build, each a child run of the
    // program's own executable in the command output window (the Store's `popup`
    // while it is open), run modally until the user closes it. `rcode` is the
    // run's exit code then; a window closed without an end reported counts as 1.
    // A failed conversion is reported and start-up goes on; a failed first build
    // ends the process with ExitRequest{1} once its window is closed.
    void initialize_music_index_dir();
    void initialize_database(const QString &dbtype);
    int build_database(const QString &dbtype);
    // The callbacks of the two runs' windows: they set `rcode` and write the
    // outcome into the window. A failed build of the "sqlite" type deletes the
    // database file with its -wal and -shm files, so the next start builds again.
    void music_index_doneCallback(runExtCommandToPopup *window, int code,
                                  QProcess::ExitStatus status);
    void doneCallback(runExtCommandToPopup *window, int code, QProcess::ExitStatus status);
    // The graphical start-up's whole "Check configuration" step for the database
    // type ("sqlite" or "mysql"): check_and_repair_files, then the Music-Index
    // folder (missing, or its last conversion unfinished) and the database
    // (missing, for "sqlite" also a file SQLite refuses or one without tables),
    // each repaired when its check fails. With `progress_to_stderr` each failed check is
    // announced on standard error with its findings. MySQL credentials that the
    // user does not give end the process with ExitRequest{1} after a critical box.
    void check_configuration(const QString &dbtype, bool progress_to_stderr);

    // The settings dialog cycle (core/fb_config_dialog.cpp for the dialog's part,
    // core/fb_config_validate.cpp for the checks and the save).
    bool do_configure();
    bool validate_config(const QMap<QString, QVariant> &values);
    fb_ini::Document do_configure_save(fb_ini::Document data,
                                       const QMap<QString, QVariant> &values) const;
    // MySQL at a first start: explains the set-up and asks for the login through the
    // settings dialog; false when the user gave up.
    bool get_user_and_password();

    // Appearance. These keep no state of their own: the style and sheet in force
    // live in the application object, the chosen names in the settings. setStyle
    // and setAppearance need the widgets and live in core/fb_config_ui.cpp.
    // The ten appearance names as the Theme choice lists them: the own themes
    // sorted, then the two ready-made ones.
    static QStringList get_appearances();
    static void setStyle(const QString &style);
    static void setAppearance(const QString &appearance);
    // The sheet setAppearance sets; an unknown name prints its line and gives Dark.
    static QString appearance_sheet(const QString &appearance);
    // Announces the appearance on sig_appearance, a ready-made one under the own
    // theme of its tone, whose colours the icon owners can look up.
    static void updateIcons(const QString &appearance);
    static QStringList dump_palette_lines(const QPalette &palette,
                                          const QString &label = QStringLiteral("Palette"));
    static void dump_palette(const QPalette &palette,
                             const QString &label = QStringLiteral("Palette"));

    // Plain members that other code reads.
    QString confdir;
    QString userdatadir;
    QString user_data_directory;
    // This host's name after safe_hostname(): it names the [Host] subsection and
    // prefixes the audio index.
    QString hostname;
    QString config_file;
    QString mysql_database;
    QString sqlite_database;
    QString package_data_directory;
    QString canonical_dir;
    QString audiofile_index_file;
    QString setlist_file;
    QString canonical2file;
    QString example_canonical2file;
    QStringList progress;
    int rcode = 0;
    fb_ini::Document config;
    // Current values: a bool for a B key, the stored text for every other.
    QMap<QString, QVariant> v;
    QStringList sources;
    QMap<QString, QString> src_to_source;
    QStringList validate_errors;
    // For each text of validate_errors, the keys of the settings it concerns, so
    // that the dialog can mark their rows.
    QList<QStringList> validate_error_keys;

    // The settings table of this object.
    const configDataDict &table() const { return m_table; }
    // The constants it was made with.
    const Const &constants() const { return *m_constants; }

private:
    const SettingEntry &entry_or_exit(const QString &key) const;
    QVariant resolve_with_source(const SettingEntry &entry, const QString &source) const;
    QVariant resolve_current(const SettingEntry &entry) const;
    bool verbose() const;
    // Writes the file owner-only, after a ".bak" copy of the one there when asked.
    void write_config_file(const QString &path, const fb_ini::Document &data,
                           bool backup = false) const;
    // A fatal configuration error: its one line, then the end of the process
    // through the entry, so that tests and converters see the request rather than
    // an exit.
    [[noreturn]] static void fatal(std::FILE *stream, const QString &line);
    // A value put into the rich text of a message box or of the progress report.
    static QString esc(const QString &text);

    const Const *m_constants;
    configDataDict m_table;
};
