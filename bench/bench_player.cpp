// The built-in player's start: the time from a play request (slot_play_audio_local)
// to libVLC's playing state, for a WAV and for a MIDI file, against bare libVLC doing
// the same on the same instance (a media from the path, the SoundFont option for the
// MIDI file, set it, play, wait for the playing state). Runs alternate between the
// two; the first run of each kind loads libVLC's plugins and is shown apart.
//
//   bench_player [--runs N]
//
// Needs the PulseAudio null sink of scripts/test-services (bench/run.sh --player
// starts it): without a sound device libVLC ends a file at once.

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/tw_services.h"
#include "media/AudioPlayer.h"
#include "media/AudioPlayer_Vlc.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/midi_builder.h"
#include "tests/support/pulse_sink.h"
#include "tests/support/template_config.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
namespace vlc = AudioPlayer_Vlc;

namespace {

const QString timgm = u"/usr/share/sounds/sf2/TimGM6mb.sf2"_s;

bool make_wav(const QString &path)
{
    return QProcess::execute(u"sox"_s,
                             {u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, path, u"synth"_s,
                              u"3"_s, u"sine"_s, u"440"_s, u"vol"_s, u"0.3"_s}) == 0;
}

bool make_midi(const QString &path)
{
    namespace m = tw_test::midi;
    QByteArray events = m::program(0, 0);
    for (int key : {60, 64, 67, 72, 67, 64})
        events += m::note_on(0, key, 100) + m::note_off(0, key, 96);
    events += m::end_of_track();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(m::header(0, 1, 96) + m::track(events)) > 0;
}

// Milliseconds from `start` to the playing state; -1 after 5 s.
double until_playing(const std::function<libvlc_state_t()> &state,
                     const std::function<void()> &start)
{
    QElapsedTimer clock;
    clock.start();
    start();
    while (state() != libvlc_Playing) {
        if (clock.elapsed() > 5000)
            return -1;
        QThread::usleep(100);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

struct Series {
    double first = 0;
    std::vector<double> runs;
    QString text() const
    {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        return u"median %1 ms, range %2-%3 ms (first run %4 ms)"_s.arg(median, 0, 'f', 1)
            .arg(sorted.empty() ? 0 : sorted.front(), 0, 'f', 1)
            .arg(sorted.empty() ? 0 : sorted.back(), 0, 'f', 1)
            .arg(first, 0, 'f', 1);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 9;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(u"--runs"_s); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());

    const QString sink = tw_test::pulse::use_test_sink();
    if (!sink.isEmpty()) {
        std::fprintf(stderr, "bench_player: %s\n", qPrintable(sink));
        return 1;
    }
    tw_resources_rc::init();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(u"conf"_s));
    // The settings file of the player lives under the standard configuration folder.
    qputenv("XDG_CONFIG_HOME", dir.filePath(u"xdg"_s).toUtf8());
    Services services;
    services.start(dir.filePath(u"conf"_s), dir.filePath(u"data"_s));
    tw_test::write_template_config(services.conf(), {{u"soundfont_file"_s, timgm}});
    const QString wav = dir.filePath(u"tone.wav"_s);
    const QString midi = dir.filePath(u"song.mid"_s);
    if (!make_wav(wav) || !make_midi(midi)) {
        std::fprintf(stderr, "bench_player: could not make the test files (sox?)\n");
        return 1;
    }

    AudioPlayer player;
    if (!player.ok()) {
        std::fprintf(stderr, "bench_player: the player has no libVLC (%s)\n",
                     vlc::library_name().constData());
        return 1;
    }
    // The bare media player, on the process's one instance beside the player's.
    const vlc::Api *api = vlc::api();
    libvlc_instance_t *instance = vlc::instance();
    libvlc_media_player_t *bare = api->player_new(instance);
    const auto player_state = [&player] { return player.vlc_state(); };
    const auto bare_state = [api, bare] { return api->get_state(bare); };

    const auto bare_play = [&](const QString &path) {
        libvlc_media_t *media = api->media_new_path(instance, QFile::encodeName(path).constData());
        if (path.endsWith(u".mid"_s))
            api->media_add_option_flag(media, vlc::media_soundfont_option(timgm).constData(),
                                       libvlc_media_option_trusted);
        api->set_media(bare, media);
        api->media_release(media);
        api->play(bare);
    };

    std::printf("Built-in player: from the play request to libVLC's playing state, %d runs\n",
                runs);
    for (const QString &file : {wav, midi}) {
        Series with_player, with_bare;
        for (int run = 0; run <= runs; ++run) {
            const double a =
                until_playing(player_state, [&] { player.slot_play_audio_local(file); });
            player.slot_stop_audio_local();
            const double b = until_playing(bare_state, [&] { bare_play(file); });
            api->stop(bare);
            (run == 0 ? with_player.first : with_player.runs.emplace_back()) = a;
            (run == 0 ? with_bare.first : with_bare.runs.emplace_back()) = b;
        }
        const QString kind = file.endsWith(u".mid"_s) ? u"MIDI"_s : u"WAV "_s;
        std::printf("  %s player:     %s\n", qPrintable(kind), qPrintable(with_player.text()));
        std::printf("  %s bare libVLC: %s\n", qPrintable(kind), qPrintable(with_bare.text()));
    }
    api->player_release(bare);
    return 0;
}
