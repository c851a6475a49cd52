#include "index/fb_convert_raw.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/tw_conversion.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A child runs in a process group of its own, so that a stop of its tree reaches
// every process the converter may start. A stop sent to this run (the application's
// worker ends the builder's group) would then miss the child, so while one runs a
// terminating signal is passed on to the child's group before the run ends as the
// signal says. The handler can reach only plain atomics, hence this one slot.
std::atomic<qint64> s_child_group{0};

extern "C" void forward_stop(int signal_number)
{
    tw_io::signal_group(s_child_group.load(), signal_number);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

constexpr int forwarded_signals[] = {SIGTERM, SIGINT, SIGHUP};

class StopForwarding {
public:
    StopForwarding()
    {
        for (int i = 0; i < n; ++i)
            m_saved[i] = std::signal(forwarded_signals[i], &forward_stop);
    }
    ~StopForwarding()
    {
        for (int i = 0; i < n; ++i)
            std::signal(forwarded_signals[i], m_saved[i]);
        s_child_group.store(0);
    }
    StopForwarding(const StopForwarding &) = delete;
    StopForwarding &operator=(const StopForwarding &) = delete;

private:
    static constexpr int n = static_cast<int>(std::size(forwarded_signals));
    void (*m_saved[n])(int) = {};
};

// Runs one converter and echoes its merged output as it arrives. Returns true when
// it ended normally with status 0.
bool run_converter(const QString &program, const QStringList &arguments)
{
    // The converter also ends should this run be killed outright, which no handler
    // sees.
    tw_io::Child child({.end_with_parent = true});
    StopForwarding forwarding;
    if (!child.start(program, arguments))
        throw TracedError(u"Cannot start the converter '"_s % program % u' ' %
                          arguments.join(u' ') % u"': "_s % child.error_text());
    s_child_group.store(child.group());

    // Whole lines are echoed as they come; a last line without its line end is
    // echoed when the output ends.
    QByteArray pending;
    child.read_to_end([&pending](const QByteArray &bytes, bool at_end) {
        pending += bytes;
        const qsizetype end = pending.lastIndexOf('\n');
        if (end >= 0) {
            tw_io::print_bytes(stdout, pending.left(end + 1));
            pending.remove(0, end + 1);
        }
        if (at_end && !pending.isEmpty())
            tw_io::print_bytes(stdout, pending + '\n');
    });
    return child.status() == 0;
}

} // namespace

namespace fb_convert_raw {

QString command_name(const QString &command)
{
    QString name = command;
    name.remove(u"./"_s);
    return name;
}

QString program_executable()
{
    return Store().program_executable();
}

QString finished_mark(const QString &music_index_dir)
{
    return tw_conversion::finished_mark(music_index_dir);
}

bool conversion_finished(const QString &music_index_dir)
{
    return tw_conversion::conversion_finished(music_index_dir);
}

} // namespace fb_convert_raw

int convert_raw_source(const QString &confdir, const QString &userdatadir)
{
    Config *conf = Store().conf();
    if (!conf)
        throw TracedError(u"convert_raw_source(): no configuration is loaded"_s);
    const QString program = fb_convert_raw::program_executable();

    // Until this run has been through every source the folder counts as unfinished.
    const QString index_dir = conf->val_text(u"music_index_dir"_s);
    const QString mark = fb_convert_raw::finished_mark(index_dir);
    if (QFileInfo::exists(mark) && !QFile::remove(mark)) {
        tw_io::out_line(
            u"ERROR: Cannot remove '"_s % mark %
            u"': a conversion that did not finish would not be noticed; nothing converted"_s);
        return 1;
    }

    QStringList failed;
    for (const QString &source : conf->get_sources()) {
        const QString folder = conf->val_text(u"folder"_s, source);
        const QString command = conf->val_text(u"command"_s, source);
        tw_io::out_line(u"Processing: "_s % QFileInfo(folder).fileName());
        if (!run_converter(program, {fb_convert_raw::command_name(command), confdir, userdatadir}))
            failed << source;
        tw_io::out_line(QString());
    }
    // A run with failed sources has ended as well: the start does not repeat it. A
    // folder that is not there holds nothing to mark.
    bool marked = true;
    if (QFileInfo(index_dir).isDir()) {
        if (const auto not_written = tw_io::try_save_file(mark, QByteArray())) {
            tw_io::out_line(u"ERROR: Cannot write '"_s % mark % u"': "_s % *not_written);
            marked = false;
        }
    }
    if (failed.isEmpty())
        return marked ? 0 : 1;
    tw_io::out_line(tw_conversion::failed_sources_line(failed, conf->get_sources().size()));
    return 1;
}
