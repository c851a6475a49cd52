#include "shell/tw_menu_actions.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/fb_worker.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "search/fb_menu_stats.h"
#include "search/search_signals.h"
#include "shell/shell_signals.h"
#include "shell/tw_about.h"
#include "shell/tw_development.h"

#include <QCoreApplication>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace tw_menu_actions {

namespace {

const QString stats_prefix = u"menu-stats-"_s;

struct Tool {
    QString name;
    QStringList options;
};

// The Database and Index Management entries that start a command tool.
const std::map<QString, Tool> &tools()
{
    static const std::map<QString, Tool> table = {
        {u"menu-rebuild-all"_s, {u"build_tables"_s, {u"--all"_s}}},
        {u"menu-rebuild-page-offset"_s, {u"build_tables"_s, {u"--offset"_s}}},
        {u"menu-rebuild-canon2file"_s, {u"build_tables"_s, {u"--canon2file"_s}}},
        {u"menu-rebuild-audio"_s, {u"build_tables"_s, {u"--scan_audio"_s, u"--audio_files"_s}}},
        {u"menu-convert-raw-sources"_s, {u"build_tables"_s, {u"--convert_raw"_s}}},
        {u"menu-summary"_s, {u"diff_index"_s, {u"--summary"_s, u"--all"_s}}},
        {u"menu-page-summary"_s, {u"diff_index"_s, {u"--page_summary"_s, u"--all"_s}}},
        {u"menu-verbose"_s, {u"diff_index"_s, {u"--verbose"_s, u"--all"_s}}},
    };
    return table;
}

Config &store_conf()
{
    Config *conf = Store().conf();
    if (!conf)
        throw TracedError(u"The menu actions need the configuration, and the Store holds none"_s);
    return *conf;
}

SigMan &store_bus()
{
    SigMan *bus = Store().sigman();
    if (!bus)
        throw TracedError(u"The menu actions need the bus, and the Store holds none"_s);
    return *bus;
}

void emit_bus(const char16_t *signal, const QVariantList &args = {})
{
    store_bus().emit_signal(QString::fromUtf16(signal), args);
}

QString driver_name()
{
    FB *fb = Store().fb();
    const std::optional<QString> driver = fb ? fb->get_driver() : std::nullopt;
    return driver.value_or(u"sqlite"_s);
}

// The executable, the command name, the options, then the directories and the
// database: both tools compare or build the database that the application uses.
QStringList tool_line(const Tool &tool)
{
    const Config &conf = store_conf();
    QStringList line = {Store().program_executable(), tool.name};
    line << tool.options << u"-c"_s << conf.confdir << u"-u"_s << conf.user_data_directory
         << u"-d"_s << driver_name();
    return line;
}

// The audio scan only rewrites the host's audio index; the table of audio files is
// rebuilt from it after a scan that succeeded, so that the scanned files can be
// searched at once.
void scan_audio_then_rebuild(const QStringList &scan)
{
    QStringList rebuild = tool_line({u"build_tables"_s, {u"--audio_files"_s}});
    fb_worker::run_external_command(scan, [rebuild](int rcode) {
        if (rcode == 0)
            fb_worker::run_external_command(rebuild);
    });
}

void show_manual(const QString &resource, const QString &title)
{
    store_hooks::selectTab(MT::Viewer);
    emit_bus(search_signals::sig_showFt, {resource, QString(), title});
}

QStringList media_roots(const Config &conf)
{
    QStringList roots;
    for (const QString &key : {u"music_file_root"_s, u"audio_file_root"_s, u"midi_file_root"_s,
                               u"chordpro_file_root"_s, u"jjazz_file_root"_s})
        roots << conf.val_text(key);
    return roots;
}

// The settings dialog, then whatever it changed that the running program shows:
// the widget style, the theme with its tinted icons, the browsers' roots.
void configure()
{
    Config &conf = store_conf();
    const QStringList roots = media_roots(conf);
    const QString style = conf.val_text(u"style"_s);
    const QString theme = conf.val_text(u"theme"_s);
    // Whether the user saved or cancelled, the values saved last become current.
    conf.do_configure();
    conf.set_class_variables();
    const QString new_style = conf.val_text(u"style"_s);
    if (new_style != style)
        Config::setStyle(new_style);
    const QString new_theme = conf.val_text(u"theme"_s);
    if (new_theme != theme) {
        Config::setAppearance(new_theme);
        Config::updateIcons(new_theme);
    }
    if (media_roots(conf) != roots)
        emit_bus(shell_signals::sig_update_browsers_root);
}

const Const &store_constants()
{
    const Const *constants = Store().constants();
    if (!constants)
        throw TracedError(u"The menu actions need the constants, and the Store holds none"_s);
    return *constants;
}

// The entries that are neither a tool, a report nor a Development entry.
const std::map<QString, std::function<void()>> &simple_actions()
{
    static const std::map<QString, std::function<void()>> table = {
        {u"menu-configure"_s, configure},
        // quit, not exit: the main window's close can still be refused (unsaved
        // links in the editor), and what quitting runs is the start-up's.
        {u"menu-exit"_s, [] { QCoreApplication::quit(); }},
        {u"make-thumbnails"_s, [] { emit_bus(shell_signals::sig_make_thumbnails); }},
        {u"menu-index-mgmt-tabs"_s, [] { store_hooks::toggleTabVisible(MT::IMgmt); }},
        {u"menu-canon2file-tab"_s, [] { store_hooks::toggleTabVisible(MT::Edit); }},
        {u"menu-command-output-tab"_s, [] { store_hooks::toggleTabVisible(MT::Results); }},
        {u"menu-tutorial"_s,
         [] {
             const Const &c = store_constants();
             show_manual(c.DocFile, c.TW_Long_Title);
         }},
        {u"menu-quickstart-guide"_s,
         [] { show_manual(store_constants().QuickStartFile, u"Tarnwick-Qt Quick-Start Guide"_s); }},
        {u"menu-configuration-guide"_s,
         [] {
             show_manual(store_constants().ConfigurationFile, u"Tarnwick-Qt Configuration Guide"_s);
         }},
        {u"menu-license"_s, tw_about::do_license},
        {u"menu-contact"_s, tw_about::do_contact},
        {u"menu-website"_s, tw_about::do_website},
        {u"menu-locations"_s, tw_about::do_locations},
        {u"menu-about"_s, tw_about::do_about},
        {u"menu-about-qt"_s, tw_about::do_about_qt},
    };
    return table;
}

} // namespace

QString unexpected_line(const QString &action)
{
    return u"ERROR: Unexpected menu action '"_s % action % u" in tw_menu_actions"_s;
}

QString audio_scan_question()
{
    return u"Scanning your audio library may take a long time depending on size of your "
           "library.\n\nDo you really want to do this?"_s;
}

std::optional<QStringList> command_line(const QString &action)
{
    const auto tool = tools().find(action);
    if (tool == tools().end())
        return std::nullopt;
    return tool_line(tool->second);
}

void process_menu_action(const QString &action)
{
    if (tw_development::process_menu_action(action))
        return;
    if (action.startsWith(stats_prefix)) {
        fb_menu_stats::do_menu_stats(action.mid(stats_prefix.size()));
        return;
    }
    if (const std::optional<QStringList> line = command_line(action)) {
        if (action != u"menu-rebuild-audio"_s) {
            fb_worker::run_external_command(*line);
            return;
        }
        if (store_hooks::msgQuestion(audio_scan_question()) == store_hooks::Answer::Yes)
            scan_audio_then_rebuild(*line);
        return;
    }
    const auto simple = simple_actions().find(action);
    if (simple != simple_actions().end()) {
        simple->second();
        return;
    }
    tw_io::print_line(stdout, unexpected_line(action));
}

} // namespace tw_menu_actions
