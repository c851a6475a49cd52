// The built-in audio player with the real libVLC, playing on the PulseAudio null
// sink of scripts/test-services in real time: a WAV made by sox, a MIDI file
// written here and a FLAC rendered by fluidsynth. Each case makes a player on a bus
// of its own, with the play request and the stop request connected as the wiring
// connects them. The case without libVLC runs this test program again as a child
// with the library's name pointing nowhere, because libVLC is looked for once per
// process.

#include "media/AudioPlayer.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/store_hooks.h"
#include "core/tw_message_box_ui.h"
#include "core/tw_services.h"
#include "media/AudioPlayer_Vlc.h"
#include "media/media_signals.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/bus_spy.h"
#include "tests/support/capture_streams.h"
#include "tests/support/message_recorder.h"
#include "tests/support/midi_builder.h"
#include "tests/support/pulse_sink.h"
#include "tests/support/template_config.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;

namespace {

QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

const QString timgm = u"/usr/share/sounds/sf2/TimGM6mb.sf2"_s;
const QString play_request = u"sig_play_audio_local"_s;
const QString stop_request = u"sig_stop_media"_s;

// The show-once boxes and their reset, recorded for as long as the object lives.
struct OnceRecorder {
    QStringList shown;  // "key|text"
    QStringList resets; // keys
    OnceRecorder()
    {
        store_hooks::set_message_once(
            store_hooks::Message::Warn,
            [this](const QString &key, const QString &text) { shown << key % u'|' % text; });
        store_hooks::set_once_reset([this](const QString &key) { resets << key; });
    }
    ~OnceRecorder()
    {
        store_hooks::set_message_once(store_hooks::Message::Warn, {});
        store_hooks::set_once_reset({});
    }
    OnceRecorder(const OnceRecorder &) = delete;
    OnceRecorder &operator=(const OnceRecorder &) = delete;
};

QVariant stored_volume()
{
    return QSettings(myMessageOnce::settings_file(), QSettings::IniFormat)
        .value(AudioPlayer::volume_key());
}

// A tone of `seconds`, 44.1 kHz stereo.
bool make_wav(const QString &path, double seconds)
{
    return QProcess::execute(u"sox"_s, {u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, path,
                                        u"synth"_s, QString::number(seconds), u"sine"_s, u"440"_s,
                                        u"vol"_s, u"0.3"_s}) == 0;
}

// Four quarter notes at the default 120 beats a minute: two seconds of piano.
bool make_midi(const QString &path)
{
    namespace m = tw_test::midi;
    QByteArray events = m::program(0, 0);
    for (int key : {60, 64, 67, 72})
        events += m::note_on(0, key, 100) + m::note_off(0, key, 96);
    events += m::end_of_track();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(m::header(0, 1, 96) + m::track(events)) > 0;
}

// The child's part of the case without libVLC: a player made and asked to do what
// the bus asks of it, with every box and bus announcement printed.
int run_without_vlc_child(int argc, char **argv)
{
    QApplication app(argc, argv);
    tw_resources_rc::init();
    QTemporaryDir dir;
    Services services;
    services.start(dir.filePath(u"conf"_s), dir.filePath(u"data"_s));
    const auto say = [](const QString &line) {
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    store_hooks::set_message_once(
        store_hooks::Message::Warn,
        [&](const QString &key, const QString &text) { say(u"once "_s % key % u": "_s % text); });
    store_hooks::set_once_reset([&](const QString &key) { say(u"reset "_s % key); });
    store_hooks::set_message(store_hooks::Message::Warn,
                             [&](const QString &text) { say(u"warn "_s % text); });
    SigMan &bus = services.sigman();
    AudioPlayer player;
    BusSpy stopped(bus, name(media_signals::sig_play_audio_local_stopped));
    say(u"import "_s % (AudioPlayer_Vlc::VlcImport_OK() ? u"yes"_s : u"no"_s));
    say(u"ok "_s % (player.ok() ? u"yes"_s : u"no"_s));
    say(u"children "_s % QString::number(player.findChildren<QObject *>().size()));
    say(u"layout "_s % (player.layout() ? u"yes"_s : u"no"_s));
    player.slot_play_audio_local(dir.filePath(u"song.wav"_s));
    player.slot_stop_audio_local();
    player.audio_appearance(u"Dark"_s);
    say(u"stopped "_s % QString::number(stopped.count()));
    say(u"after "_s % QString::number(player.findChildren<QObject *>().size()));
    return 0;
}

} // namespace

class TestAudioPlayer : public QObject {
    Q_OBJECT

private:
    Services m_services;
    QTemporaryDir m_dir;
    QString m_wav;   // 2.5 s
    QString m_short; // 1 s
    QString m_midi;  // 2 s
    std::unique_ptr<SigMan> m_bus;
    std::unique_ptr<BusSpy> m_stopped;
    std::unique_ptr<OnceRecorder> m_once;
    std::unique_ptr<AudioPlayer> m_player;

    void set_soundfont(const QString &path)
    {
        tw_test::write_template_config(m_services.conf(), {{u"soundfont_file"_s, path}});
    }

    // A player on a bus of its own (the names are registered once per bus).
    AudioPlayer &make_player()
    {
        m_stopped.reset();
        m_player.reset();
        m_bus = std::make_unique<SigMan>();
        Store().set_service(u"sigman"_s, m_bus.get());
        m_player = std::make_unique<AudioPlayer>();
        m_bus->register_signal(play_request, {PayloadKind::Text});
        m_bus->register_signal(stop_request, PayloadKinds{});
        m_bus->connect(play_request, name(media_signals::slot_play_audio_local));
        m_bus->connect(stop_request, name(media_signals::slot_stop_audio_local));
        m_stopped =
            std::make_unique<BusSpy>(*m_bus, name(media_signals::sig_play_audio_local_stopped));
        return *m_player;
    }

    void play(const QString &path) { m_bus->emit_signal(play_request, {path}); }
    void stop() { m_bus->emit_signal(stop_request); }

    // Until libVLC reports playing and the time has moved off its start.
    bool wait_playing(int timeout_ms = 5000)
    {
        return QTest::qWaitFor(
            [this] { return m_player->playing() && m_player->current_time() > 0; }, timeout_ms);
    }

    // How far the time moves in `ms` of wall time.
    qint64 advance_over(int ms)
    {
        const qint64 before = m_player->current_time();
        QTest::qWait(ms);
        return m_player->current_time() - before;
    }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        const QString sink = tw_test::pulse::use_test_sink();
        QVERIFY2(sink.isEmpty(), qPrintable(sink));
        QVERIFY(QDir().mkpath(m_dir.filePath(u"conf"_s)));
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        set_soundfont(timgm);
        m_wav = m_dir.filePath(u"tone.wav"_s);
        m_short = m_dir.filePath(u"short.wav"_s);
        m_midi = m_dir.filePath(u"song.mid"_s);
        QVERIFY(make_wav(m_wav, 2.5));
        QVERIFY(make_wav(m_short, 1));
        QVERIFY(make_midi(m_midi));
        QVERIFY2(AudioPlayer_Vlc::VlcImport_OK(), AudioPlayer_Vlc::library_name().constData());
    }

    void init()
    {
        Store().set(u"Options"_s, Value(DotDict::from_pairs({{u"debug"_s, Value(false)}})));
        m_once = std::make_unique<OnceRecorder>();
        set_soundfont(timgm);
    }

    void cleanup()
    {
        m_stopped.reset();
        m_player.reset();
        m_once.reset();
        Store().set_service(u"sigman"_s, &m_services.sigman());
        m_bus.reset();
    }

    void format_time_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << u"00:00"_s;
        QTest::newRow("below a second") << qint64(999) << u"00:00"_s;
        QTest::newRow("a minute less a millisecond") << qint64(59999) << u"00:59"_s;
        QTest::newRow("seconds cut, not rounded") << qint64(75500) << u"01:15"_s;
        QTest::newRow("three minutes twenty") << qint64(200000) << u"03:20"_s;
        QTest::newRow("no hours field") << qint64(6000000) << u"100:00"_s;
    }
    void format_time()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(::format_time(ms), text);
    }

    // A fresh player: idle, its controls in their first state, the volume from the
    // settings file (75 without the key), the show-once warning's flag reset.
    void a_new_player_is_idle()
    {
        QSettings(myMessageOnce::settings_file(), QSettings::IniFormat)
            .remove(AudioPlayer::volume_key());
        AudioPlayer &player = make_player();
        QVERIFY(player.ok());
        QCOMPARE(m_once->resets, QStringList{u"audio-state"_s});
        QVERIFY(m_once->shown.isEmpty());
        QCOMPARE(player.volume(), 75);
        QCOMPARE(player.volume_slider()->value(), 75);
        QCOMPARE(player.position_label()->text(), u"00:00 / 00:00"_s);
        QVERIFY(player.pause_button()->isHidden());
        QVERIFY(!player.play_button()->isHidden());
        QVERIFY(!player.timer()->isActive());
        // No icons until the first theme name, then in the disabled-text colour.
        QVERIFY(player.play_button()->icon().isNull());
        player.audio_appearance(u"Dark"_s);
        QVERIFY(!player.play_button()->icon().isNull());
        // The Play button does nothing before a file was given.
        player.play_button()->click();
        QTest::qWait(200);
        QVERIFY(!player.playing());
        QVERIFY(player.pause_button()->isHidden());
    }

    void a_wav_plays_pauses_resumes_and_ends_once()
    {
        AudioPlayer &player = make_player();
        QSignalSpy ended(&player, &AudioPlayer::media_ended);
        play(m_wav);
        QVERIFY(wait_playing());
        QVERIFY(player.audio_enabled());
        QVERIFY(!player.pause_button()->isHidden());
        QVERIFY(player.play_button()->isHidden());
        QVERIFY(player.timer()->isActive());
        // Real time: about 600 ms of sound in 600 ms, neither frozen nor rushed.
        const qint64 moved = advance_over(600);
        QVERIFY2(moved > 300 && moved < 1200, qPrintable(QString::number(moved)));
        QTRY_VERIFY(player.position_label()->text().endsWith(u" / 00:02"_s));
        QVERIFY(player.position_slider()->value() > 0);

        player.pause_button()->click();
        QTRY_COMPARE(player.vlc_state(), libvlc_Paused);
        QVERIFY(!player.play_button()->isHidden());
        const QString frozen = player.position_label()->text();
        QCOMPARE(advance_over(600), qint64(0));
        QCOMPARE(player.position_label()->text(), frozen);

        player.play_button()->click();
        QVERIFY(wait_playing());
        QVERIFY(advance_over(400) > 150);

        // The end: one reset, Play shown at position 0, the file kept for Play.
        QVERIFY(ended.wait(5000));
        QTest::qWait(300);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!player.playing());
        QVERIFY(!player.timer()->isActive());
        QCOMPARE(player.position_label()->text(), u"00:00 / 00:00"_s);
        QCOMPARE(player.position_slider()->value(), 0);
        QVERIFY(!player.play_button()->isHidden());
        QVERIFY(player.pause_button()->isHidden());
        QVERIFY(player.audio_enabled());
        QCOMPARE(m_stopped->count(), 0);

        // Play again starts the same file from its beginning.
        player.play_button()->click();
        QVERIFY(wait_playing());
        QVERIFY(player.current_time() < 1500);
    }

    void seeking_moves_the_time()
    {
        AudioPlayer &player = make_player();
        play(m_wav);
        QVERIFY(wait_playing());
        QTRY_VERIFY(player.length() > 0);
        player.forward();
        QTRY_VERIFY(player.current_time() >= 5000 || !player.playing() ||
                    player.vlc_state() == libvlc_Ended);
        // Forward past the end of a 2.5 s file ends it; rewind from early goes to 0.
        QSignalSpy ended(&player, &AudioPlayer::media_ended);
        QVERIFY(ended.wait(3000));
        player.play_button()->click();
        QVERIFY(wait_playing());
        player.rewind();
        QTRY_VERIFY(player.current_time() < 600);
        QVERIFY(player.playing());
        // The slider's handle at half-way: the time goes to half the length.
        player.position_slider()->setValue(500);
        player.set_position();
        QTRY_VERIFY(player.current_time() >= 1150);
    }

    // A stop request over the bus: the status line's empty text, the icons dimmed,
    // Play inert, and the volume in the settings file, read by the next player.
    void the_stop_request_stores_the_volume()
    {
        AudioPlayer &player = make_player();
        player.audio_appearance(u"Dark"_s);
        play(m_wav);
        QVERIFY(wait_playing());
        player.volume_slider()->setValue(40);
        QCOMPARE(player.volume(), 40);
        QVERIFY(stored_volume() != QVariant(40));
        stop();
        QCOMPARE(m_stopped->calls, (QList<QVariantList>{{QString()}}));
        QVERIFY(!player.playing());
        QVERIFY(!player.audio_enabled());
        QVERIFY(!player.timer()->isActive());
        QCOMPARE(player.position_label()->text(), u"00:00 / 00:00"_s);
        QCOMPARE(stored_volume().toString(), u"40"_s);
        player.play_button()->click();
        QTest::qWait(300);
        QVERIFY(!player.playing());
        // A stop request when nothing plays does the same again.
        stop();
        QCOMPARE(m_stopped->count(), 2);

        AudioPlayer &next = make_player();
        QCOMPARE(next.volume(), 40);
        QCOMPARE(next.volume_slider()->value(), 40);
    }

    // The player's own Stop button emits nothing and keeps the file for Play.
    void the_stop_button_keeps_the_file()
    {
        AudioPlayer &player = make_player();
        play(m_wav);
        QVERIFY(wait_playing());
        player.stop_button()->click();
        QVERIFY(!player.playing());
        QCOMPARE(m_stopped->count(), 0);
        QVERIFY(player.audio_enabled());
        QCOMPARE(player.position_label()->text(), u"00:00 / 00:00"_s);
        player.play_button()->click();
        QVERIFY(wait_playing());
        QVERIFY(player.current_time() < 1500);
    }

    // The end of a file is queued onto the GUI thread; when the next file was asked
    // for before that reset ran, the reset belongs to the file that ended and must
    // not stop the one that now plays.
    void a_stale_end_never_stops_the_next_file()
    {
        AudioPlayer &player = make_player();
        QSignalSpy ended(&player, &AudioPlayer::media_ended);
        play(m_short);
        QVERIFY(wait_playing());
        // The GUI thread busy past the end: libVLC queues the reset meanwhile.
        QThread::msleep(1800);
        QCOMPARE(player.vlc_state(), libvlc_Ended);
        play(m_wav);
        QTest::qWait(400);
        QCOMPARE(ended.count(), 0);
        QVERIFY(player.playing());
        QVERIFY(!player.pause_button()->isHidden());
        QVERIFY(player.timer()->isActive());
        // Its own end still resets the player.
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.count(), 1);
    }

    // A second request while a file plays replaces it at once.
    void a_second_request_replaces_the_file()
    {
        AudioPlayer &player = make_player();
        play(m_wav);
        QVERIFY(wait_playing());
        QTest::qWait(800);
        play(m_midi);
        QVERIFY(wait_playing());
        QVERIFY(player.current_time() < 700);
    }

    // MIDI through VLC's fluidsynth plugin with the configured SoundFont, and the
    // messages of libVLC and libfluidsynth: dropped, or shown with "-D".
    void a_midi_file_plays_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("quiet") << false;
        QTest::newRow("-D") << true;
    }
    void a_midi_file_plays()
    {
        QFETCH(bool, debug);
        Store().set(u"Options"_s, Value(DotDict::from_pairs({{u"debug"_s, Value(debug)}})));
        QString messages;
        {
            tw_test::CaptureStream err(stderr);
            AudioPlayer &player = make_player();
            QCOMPARE(player.soundfont(), timgm);
            play(m_midi);
            QVERIFY(wait_playing());
            const qint64 moved = advance_over(600);
            QVERIFY2(moved > 300 && moved < 1200, qPrintable(QString::number(moved)));
            stop();
            messages = err.text();
        }
        if (debug) {
            QVERIFY2(messages.contains(u"vlc: "_s), qPrintable(messages));
        } else {
            QVERIFY2(!messages.contains(u"vlc"_s, Qt::CaseInsensitive), qPrintable(messages));
            QVERIFY2(!messages.contains(u"fluidsynth"_s, Qt::CaseInsensitive),
                     qPrintable(messages));
        }
        AudioPlayer_Vlc::set_show_messages(false);
    }

    // fluidsynth's own conversion of the MIDI file, as the MIDI handler's conversion
    // mode makes it, plays as audio.
    void a_flac_from_fluidsynth_plays()
    {
        const QString flac = m_dir.filePath(u"song.flac"_s);
        QProcess fluidsynth;
        fluidsynth.start(u"fluidsynth"_s, {u"-ni"_s, timgm, m_midi, u"-F"_s, flac});
        QVERIFY(fluidsynth.waitForFinished(30000));
        QCOMPARE(fluidsynth.exitCode(), 0);
        QVERIFY(QFileInfo(flac).size() > 0);
        AudioPlayer &player = make_player();
        play(flac);
        QVERIFY(wait_playing());
        QTRY_VERIFY(player.length() > 1500);
        QVERIFY(advance_over(500) > 200);
    }

    // The SoundFont goes with each media, on the one instance: VLC's MIDI plugin
    // loads the file the setting names at this play (read from libVLC's own
    // messages, shown as under "-D"), and clearing the setting lets the MIDI
    // handler's warning about a missing SoundFont come again.
    void the_soundfont_setting_is_taken_at_each_play()
    {
        const QString bogus = m_dir.filePath(u"bogus.sf2"_s);
        {
            QFile file(bogus);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a SoundFont");
        }
        AudioPlayer &player = make_player();
        const auto play_midi_with = [&](const QString &soundfont) {
            set_soundfont(soundfont);
            tw_test::CaptureStream err(stderr);
            AudioPlayer_Vlc::set_show_messages(true);
            play(m_midi);
            QTest::qWait(800);
            AudioPlayer_Vlc::set_show_messages(false);
            return err.text();
        };
        QString messages = play_midi_with(bogus);
        QCOMPARE(player.soundfont(), bogus);
        QVERIFY2(messages.contains(u"cannot load sound fonts file "_s % bogus),
                 qPrintable(messages));

        messages = play_midi_with(timgm);
        QCOMPARE(player.soundfont(), timgm);
        QVERIFY2(messages.contains(u"loading sound fonts file "_s % timgm), qPrintable(messages));
        QVERIFY2(!messages.contains(u"cannot load sound fonts"_s), qPrintable(messages));
        QVERIFY(player.playing());
        QVERIFY(m_once->resets.filter(u"vlc-sf-reqd"_s).isEmpty());

        set_soundfont(QString());
        play(m_midi);
        QCOMPARE(player.soundfont(), QString());
        QCOMPARE(m_once->resets.filter(u"vlc-sf-reqd"_s), QStringList{u"vlc-sf-reqd"_s});
        // Unchanged, it resets nothing again.
        play(m_wav);
        QCOMPARE(m_once->resets.filter(u"vlc-sf-reqd"_s).size(), 1);
        QVERIFY(wait_playing());
    }

    void the_extension_decides_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning"); // empty: it plays
        QTest::newRow("text file") << u"notes.txt"_s << u".txt"_s;
        QTest::newRow("no extension") << u"song"_s << QString();
        QTest::newRow("capitals play") << u"TONE.WAV"_s << u"-"_s;
    }
    void the_extension_decides()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        const QString path = m_dir.filePath(file);
        QFile::remove(path);
        QVERIFY(QFile::copy(m_wav, path));
        tw_test::MessageRecorder warnings(tw_test::MessageBox::warn);
        AudioPlayer &player = make_player();
        play(path);
        if (warning == u"-"_s) {
            QVERIFY(wait_playing());
            QVERIFY(warnings.texts.isEmpty());
            return;
        }
        QCOMPARE(warnings.texts,
                 QStringList{u"The extension '"_s % warning % u"' of audio file '"_s % path %
                             u"' not supported for audio playback."_s});
        QTest::qWait(300);
        QVERIFY(!player.playing());
        // The display stays as the request left it.
        QVERIFY(!player.pause_button()->isHidden());
        QVERIFY(player.audio_enabled());
    }

    void without_libvlc_the_player_stays_empty()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(AudioPlayer_Vlc::library_variable),
                   m_dir.filePath(u"missing/libvlc.so.5"_s));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--without-vlc-child"_s});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        QVERIFY2(lines[0].startsWith(u"once audio-state: Tarnwick requires the installation of "
                                     "<i>vlc</i> application"_s),
                 qPrintable(lines[0]));
        QVERIFY(lines[0].endsWith(u"Continuing without built-in audio. This message will not be "
                                  "repeated."_s));
        QCOMPARE(lines.mid(1), (QStringList{u"import no"_s, u"ok no"_s, u"children 0"_s,
                                            u"layout no"_s, u"stopped 0"_s, u"after 0"_s}));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--without-vlc-child") == 0)
        return run_without_vlc_child(argc, argv);
    QApplication app(argc, argv);
    TestAudioPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_AudioPlayer.moc"
