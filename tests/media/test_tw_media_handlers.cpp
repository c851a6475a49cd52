// The five media handlers inside the application's real frame and wiring (the frame
// fixture: the start-up's registrations, the main window and the wiring table), with
// stub programs that the test writes into folders put first on PATH. A stub logs its
// arguments, one line a start, and then exits, writes the PDF it was asked for, fails
// or keeps running (ignoring SIGTERM when asked). The real fluidsynth renders a MIDI
// file that the test writes; the runner delivers the conversion's end.

#include "media/tw_media_handlers.h"

#include "core/core_signals.h"
#include "core/fb_worker.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_message_box_ui.h"
#include "media/PDF_Viewer.h"
#include "search/search_signals.h"
#include "search/tw_actions.h"
#include "shell/shell_signals.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/bus_spy.h"
#include "tests/support/message_recorder.h"
#include "tests/support/midi_builder.h"
#include "tests/support/modal_answer.h"
#include "tests/support/pdf_files.h"
#include "tests/support/template_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;
using tw_test::Frame;
using tw_test::MessageBox;
using tw_test::MessageRecorder;

namespace ms = media_signals;
namespace ss = search_signals;

namespace {

// Reads up to the terminating zero and copies the characters into a QString. The signal names are
// char16_t arrays; Frame::emit_signal takes them as they are, but BusSpy and the store's bus are
// given a QString.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

using Settings = QMap<QString, QString>;

// How a stub behaves once it has logged its arguments.
// Timidity: the real one, given the configuration of the test SoundFont (Debian's
// default configuration needs a SoundFont package that is only recommended).
enum class Stub { Exit, Run, IgnoreTerm, LogTerm, WritePdf, Fail, Timidity };

// Signal 0 delivers nothing and only asks whether the process exists. The test for a positive
// number matters: kill(0, 0) addresses the caller's own process group and succeeds, so a handler
// without a child, which reports 0, would otherwise look as if its program were running.
bool alive(qint64 pid)
{
    // A zombie still answers: a process that is gone here has also been reaped.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Compared as a whole with the text of the box, so the line breaks and the runs of blanks inside
// it count as much as the words.
const QString vlc_sf_reqd =
    u"A soundfont is required on some platforms for midi playback with the build-in player.\n"
    "                         You may have to install a soundfont and indicate its location "
    "in <i>Soundfont</i> setting.\n"
    "                         Proceeding without a soundfont. \n"
    "                         This message will not be repeated unless <i>Soundfont</i> "
    "setting changed.\n"
    "                      "_s;

// Has to be installed where the suite runs: fluidsynth renders with it in the conversion test, and
// the rows about a missing program need a soundfont that exists so that the program is the only
// thing missing.
const QString soundfont = u"/usr/share/sounds/sf2/TimGM6mb.sf2"_s;

} // namespace

// Qt Test runs initTestCase() once, then init(), a slot and cleanup() for each test and each data
// row. Services, folders and PATH stubs last for the whole suite, while the frame and the logs are
// new each time. A stub written by one test therefore stays on PATH for the later ones until it is
// overwritten.
class TestMediaHandlers : public QObject {
    Q_OBJECT

private:
    // Started once and used by each new Frame. It is declared before m_frame, and members are
    // destroyed in reverse order, so a frame still held at the end goes before its services.
    Services m_services;
    // Holds the stub folders, the logs, the media and the temporary folder, and removes them all
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_bin;   // the stubs of programs Debian lacks, first on PATH
    QString m_fake;  // stubs standing in for Debian's own fluidsynth and timidity
    QString m_empty; // a PATH on which nothing is found
    QString m_tmp;   // the temporary folder the handlers make their files in
    QString m_path;  // PATH as the suite runs: m_bin, then the system's
    QString m_media; // the media files the requests name
    // A PDF of two pages that the WritePdf stub copies to the place it is told; tests compare its
    // size and its page count with what arrives.
    QString m_chart_pdf;
    // Exists only between init() and cleanup(), so no handler carries a child or a file of its own
    // from one test into the next.
    std::unique_ptr<Frame> m_frame;

    // The log lies directly in m_dir and is named after the stub alone, so a stub in m_bin and one
    // of the same name in m_fake would write to the same log. init() finds the logs there by their
    // ending.
    QString log_path(const QString &stub) const { return m_dir.filePath(stub % u".log"_s); }

    // The stub's starts so far, each as its arguments joined by "|".
    QStringList starts(const QString &stub) const
    {
        // No log yet means no start yet, which lets tests poll this until the list is no longer
        // empty. Skipping empty parts drops the piece after the last line break:
        // "aplayer|/m/song.mp3\n" gives one entry, not two.
        QFile file(log_path(stub));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Writes a shell script that logs its start and then behaves as asked, replacing a stub of the
    // same name. A QVERIFY that fails in here returns only from this helper; the failure is
    // recorded, but the calling test goes on.
    void write_stub(const QString &folder, const QString &name, Stub behaviour)
    {
        const QString log = log_path(name);
        // A stub that ignores the request to end does so before it says it runs, so
        // that a test that waits for its line cannot stop it too early.
        QString script =
            behaviour == Stub::IgnoreTerm ? u"#!/bin/sh\ntrap '' TERM\n"_s : u"#!/bin/sh\n"_s;
        // Started with --one and "/m/a b.mp3", a stub named aplayer appends the line
        // "aplayer|--one|/m/a b.mp3". The quoted "$@" keeps an argument with blanks in one piece,
        // and appending keeps the earlier starts, so that tests can count them.
        script += u"{ printf '%s' \""_s % name %
                  u"\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; printf '\\n'; } >> '"_s %
                  log % u"'\n"_s;
        switch (behaviour) {
        case Stub::Exit:
            script += u"exit 0\n"_s;
            break;
        case Stub::Run:
            // With exec the sleep takes over the shell's process id, so a signal sent to the child
            // reaches the sleep itself and no shell is left waiting for it. The 60 seconds limit
            // how long a forgotten stub can stay.
            script += u"exec sleep 60\n"_s;
            break;
        case Stub::IgnoreTerm:
            // An ignored signal stays ignored across exec, so the sleep inherits the trap set at
            // the top of the script and only SIGKILL ends it early.
            script += u"exec sleep 60\n"_s;
            break;
        case Stub::LogTerm:
            // A trap with a command does not survive exec, so here the shell itself has to stay.
            // It runs the trap only once the command in the foreground has ended, hence the short
            // sleeps: SIGTERM is answered within about 0.1 seconds by a line in the ".log.term"
            // file.
            script += u"trap 'echo TERM >> \""_s % log %
                      u".term\"; exit 0' TERM\n"
                      "while :; do sleep 0.1; done\n"_s;
            break;
        case Stub::WritePdf:
            // The formatter is started with "-o", the PDF and the chart, so the second argument is
            // the file to write.
            script += u"cp '"_s % m_chart_pdf % u"' \"$2\"\n"_s;
            break;
        case Stub::Timidity:
            // The absolute path is needed: looked up on PATH, timidity would be this stub again,
            // and it would start itself without end. The sound goes to /dev/null, so no audio
            // device is needed.
            script +=
                u"exec /usr/bin/timidity -c /etc/timidity/timgm6mb.cfg -Ow -o /dev/null \"$@\"\n"_s;
            break;
        case Stub::Fail:
            // a_failing_formatter_is_an_error_and_nothing_is_shown looks for both the status 3 and
            // the words on standard error in the box, so they have to change together with that
            // test.
            script += u"echo 'chordpro: line 3: unknown directive {bogus}' >&2\nexit 3\n"_s;
            break;
        }
        const QString path = folder % u'/' % name;
        // Removing the old file gives the new script an inode of its own. A shell reads its script
        // as it goes, so one still running an earlier stub would otherwise continue in the new
        // text.
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        // Closing writes out the buffered text, and it has to happen before a start: Linux refuses
        // to execute a file that is still open for writing.
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner));
    }

    // Creates or overwrites the file and returns its full path, even if it could not be opened.
    // The single default byte is enough where the file only has to exist; requests that may reach
    // a real MIDI program pass tiny_midi().
    QString media_file(const QString &name, const QByteArray &bytes = "x")
    {
        const QString path = m_media % u'/' % name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    // A complete file, since the real timidity and fluidsynth read it: the keys 60, 64 and 67,
    // each switched off before the next begins, then the end of the track. The events are
    // collected first because track() takes them as a whole.
    static QByteArray tiny_midi()
    {
        using namespace tw_test::midi;
        QByteArray events = track_name("Piano") + program(0, 0);
        for (int key : {60, 64, 67})
            events += note_on(0, key, 90) + note_off(0, key, 48);
        events += end_of_track();
        return header(0, 1) + track(events);
    }

    // Works on a running frame too: every_start_stops_the_others calls it between two starts and
    // expects the second to follow the new settings.
    void configure(const Settings &settings)
    {
        tw_test::write_template_config(m_services.conf(), settings);
    }

    // The tests rely on the handlers having run when this returns: failures() compares the
    // warnings on the next lines without turning the event loop. What the started programs do
    // comes later and has to be waited for.
    void emit_signal(const char16_t *signal, const QVariantList &args = {})
    {
        m_frame->emit_signal(signal, args);
    }

    // Finds what a handler left in the temporary folder, by the start of the file's name:
    // "tarnwick-midi" matches "tarnwick-midi-" followed by anything.
    QStringList temporaries(const QString &stem) const
    {
        return QDir(m_tmp).entryList({stem % u"-*"_s}, QDir::Files);
    }

    QString status_text() const { return m_frame->window().statusBarLabel()->text(); }

    // The child each kind keeps.
    qint64 group_of(const QString &kind) const
    {
        if (kind == u"audio")
            return m_frame->audio().child_group();
        if (kind == u"midi")
            return m_frame->midi().child_group();
        // Any name other than audio and midi ends here, so the "builtin ..." names of start_kind()
        // must not be passed in: they would be answered with the video viewer's child. A handler
        // without a child gives 0.
        return m_frame->youtube().child_group();
    }

    // Starts the kind's outside program (a stub that keeps running) through the bus.
    void start_kind(const QString &kind)
    {
        // The built-in kinds send the same signals as the outside ones; only the settings decide
        // which player takes the file, so players() has to be configured with the same name first.
        // An unknown name sends nothing.
        if (kind == u"audio")
            emit_signal(ss::sig_play_audio, {media_file(u"song.mp3"_s)});
        else if (kind == u"midi")
            emit_signal(ss::sig_play_midi, {media_file(u"tune.mid"_s, tiny_midi()), u"tune.mid"_s});
        else if (kind == u"video")
            emit_signal(ss::sig_show_youtube, {u"dQw4w9WgXcQ"_s});
        else if (kind == u"builtin audio")
            emit_signal(ss::sig_play_audio, {media_file(u"song.mp3"_s)});
        else if (kind == u"builtin midi")
            emit_signal(ss::sig_play_midi, {media_file(u"tune.mid"_s, tiny_midi()), u"tune.mid"_s});
    }

    // Settings under which every kind plays in a stub that keeps running, or, for
    // "builtin ...", in the built-in player.
    Settings players(const QString &builtin = {}) const
    {
        // Without an argument neither comparison holds and every kind uses its stub. With "builtin
        // midi" only the MIDI playback changes, and audio still goes to aplayer. The soundfont is
        // set so that the built-in MIDI player has one to use.
        return {
            {u"use_external_audio_player"_s, builtin == u"builtin audio" ? u"False"_s : u"True"_s},
            {u"external_audio_player"_s, u"aplayer"_s},
            {u"external_audio_player_options"_s, QString()},
            {u"midi_playback"_s,
             builtin == u"builtin midi" ? u"Built-in Player"_s : u"Ext MIDI Player"_s},
            {u"soundfont_file"_s, soundfont},
            {u"external_midi_player"_s, u"mplayer"_s},
            {u"external_midi_player_options"_s, QString()},
            {u"external_youtube_viewer"_s, u"viewer"_s},
            {u"external_youtube_viewer_options"_s, QString()}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bin = m_dir.filePath(u"bin"_s);
        m_fake = m_dir.filePath(u"fake"_s);
        m_empty = m_dir.filePath(u"empty"_s);
        m_tmp = m_dir.filePath(u"tmp"_s);
        m_media = m_dir.filePath(u"media"_s);
        for (const QString &folder : {m_bin, m_fake, m_empty, m_tmp, m_media})
            QVERIFY(QDir().mkpath(folder));
        // Qt takes its temporary folder from TMPDIR on Unix. The check that follows matters: with
        // another folder in use, temporaries() would search one that no handler writes to, and
        // every test for leftovers would pass on an empty list.
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
        QCOMPARE(QDir::tempPath(), m_tmp);
        // Kept as a member because some tests change PATH for a single row, and init() has to put
        // this value back.
        m_path = m_bin % u':' % qEnvironmentVariable("PATH");
        qputenv("PATH", QFile::encodeName(m_path));
        m_chart_pdf = m_dir.filePath(u"chart.pdf"_s);
        QVERIFY(tw_test::marked_pdf(m_chart_pdf, {{200, 200}, {200, 200}}));
        tw_test::start_frame_services(m_services, m_dir.filePath(u"home"_s));
        // The tab operations as the start-up binds them.
        store_hooks::set_select_tab([](int tab) {
            // The bus is looked up at each call instead of being captured here, so hooks bound
            // once for the suite do not hold on to the bus of one moment.
            Store().sigman()->emit_signal(text(shell_signals::sig_select_tab), {tab});
        });
        store_hooks::set_tab_visible([](int tab, bool visible) {
            // The visibility travels as the number 1 or 0, not as a bool.
            Store().sigman()->emit_signal(text(shell_signals::sig_set_tab_visibility),
                                          {tab, visible ? 1 : 0});
        });
    }

    void init()
    {
        // The environment belongs to the process, so the PATH of an earlier row with m_fake or
        // m_empty would still be in force.
        qputenv("PATH", QFile::encodeName(m_path));
        // The pattern takes both "mplayer.log" and "mplayer.log.term". Stubs append, so a log left
        // behind would make starts() report the starts of an earlier test and end a wait at once.
        for (const QString &stub : QDir(m_dir.path()).entryList({u"*.log*"_s}, QDir::Files))
            QFile::remove(m_dir.filePath(stub));
        m_frame = std::make_unique<Frame>(m_services);
    }

    // Runs after a failed test as well, so stubs that would sleep for a minute are ended. The
    // signal has to come before the frame is destroyed, while the handlers can still hear it. Two
    // tests send it themselves, so it may reach the handlers twice.
    void cleanup()
    {
        // The application's end: every handler closes what it started.
        emit_signal(shell_signals::sig_stopping);
        m_frame.reset();
    }

    void a_second_make_returns_the_first_and_registers_nothing()
    {
        FileInfo other;
        // The bus refuses a name registered twice: a second registration would throw.
        QCOMPARE(Audio::make(other), &m_frame->audio());
        QCOMPARE(Midi::make(other), &m_frame->midi());
        QCOMPARE(YouTube::make(other), &m_frame->youtube());
        QCOMPARE(ChordPro::make(other), &m_frame->chord());
        // The FileInfo passed to the later make() was not taken over: the handler still refers to
        // the frame's.
        QCOMPARE(&m_frame->audio().fileInfo(), &m_frame->file_info());
    }

    void command_lines_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stub");
        QTest::addColumn<bool>("fake"); // the stub stands in for a Debian program
        // The whole log line of the one start. "{pdf}" holds the place of the temporary PDF, whose
        // name is known only after the request.
        QTest::addColumn<QString>("expected");
        // An empty text means that the row does not check the status bar.
        QTest::addColumn<QString>("status");

        const QString song = m_media % u"/song.mp3"_s;
        const QString tune = m_media % u"/tune.mid"_s;
        // The blanks at both ends must not produce empty arguments, and a tab separates like a
        // blank: the options become exactly --one, --two and -x, followed by the song.
        QTest::newRow("audio player, options split at runs of blanks")
            << Settings{{u"use_external_audio_player"_s, u"True"_s},
                        {u"external_audio_player"_s, u"aplayer"_s},
                        {u"external_audio_player_options"_s, u"  --one   --two\t-x "_s}}
            << u"audio"_s << u"aplayer"_s << false << u"aplayer|--one|--two|-x|"_s % song
            << u"Audio: "_s % song;
        // The log still says "aplayer" and not the full path, because the stub writes the name it
        // was made with, not the one it was called by.
        QTest::newRow("audio player named with its folder, no options")
            << Settings{{u"use_external_audio_player"_s, u"True"_s},
                        {u"external_audio_player"_s, m_bin % u"/aplayer"_s},
                        {u"external_audio_player_options"_s, QString()}}
            << u"audio"_s << u"aplayer"_s << false << u"aplayer|"_s % song << u"Audio: "_s % song;
        // Marked as fake because a system with timidity installed has its own; the stub has to
        // stand before it on PATH. It logs the arguments and then hands them to the real program.
        QTest::newRow("timidity") << Settings{{u"midi_playback"_s, u"Ext Timidity"_s}} << u"midi"_s
                                  << u"timidity"_s << true << u"timidity|"_s % tune
                                  << u"Midi: "_s % tune;
        QTest::newRow("fluidsynth in real time")
            << Settings{{u"midi_playback"_s, u"Ext FluidSynth"_s}, {u"soundfont_file"_s, soundfont}}
            << u"midi"_s << u"fluidsynth"_s << true
            << u"fluidsynth|-ni|"_s % soundfont % u'|' % tune << u"Midi: "_s % tune;
        QTest::newRow("external MIDI player")
            << Settings{{u"midi_playback"_s, u"Ext MIDI Player"_s},
                        {u"external_midi_player"_s, u"mplayer"_s},
                        {u"external_midi_player_options"_s, u"-q  --loop"_s}}
            << u"midi"_s << u"mplayer"_s << false << u"mplayer|-q|--loop|"_s % tune
            << u"Midi: "_s % tune;
        // The request carries only the video's id; the program and the status bar both get the
        // full address built from it.
        QTest::newRow("video viewer")
            << Settings{{u"external_youtube_viewer"_s, u"viewer"_s},
                        {u"external_youtube_viewer_options"_s, u"--override-restore"_s}}
            << u"video"_s << u"viewer"_s << false
            << u"viewer|--override-restore|https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s
            << u"YouTube: https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s;
        QTest::newRow("jjazzlab") << Settings{} << u"jjazz"_s << u"jjazzlab"_s << false
                                  << u"jjazzlab|"_s % m_media % u"/song.sng"_s << QString();
        QTest::newRow("chordpro, the default formatter")
            << Settings{{u"chordpro_program"_s, QString()}} << u"chord"_s << u"chordpro"_s << false
            << u"chordpro|-o|{pdf}|"_s % m_media % u"/chart.cho"_s
            << u"ChordPro: "_s % m_media % u"/chart.cho"_s;
        QTest::newRow("chordpro, a configured formatter")
            << Settings{{u"chordpro_program"_s, u"mychordpro"_s}} << u"chord"_s << u"mychordpro"_s
            << false << u"mychordpro|-o|{pdf}|"_s % m_media % u"/chart.cho"_s
            << u"ChordPro: "_s % m_media % u"/chart.cho"_s;
    }
    // Each row sends one request and checks the program that it starts from outside, by the stub's
    // log. The settings, the stub and PATH have to be in place before the signal goes out, since
    // the handler looks for the program then.
    void command_lines()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, kind);
        QFETCH(QString, stub);
        QFETCH(bool, fake);
        QFETCH(QString, expected);
        QFETCH(QString, status);
        configure(settings);
        // The formatter must really write a PDF, or the request would end in an error and the
        // callback would not give its name. Timidity runs for real, and the others need only log
        // and leave.
        write_stub(fake ? m_fake : m_bin, stub,
                   kind == u"chord"        ? Stub::WritePdf
                   : stub == u"timidity"_s ? Stub::Timidity
                                           : Stub::Exit);
        if (fake)
            qputenv("PATH", QFile::encodeName(m_fake % u':' % m_path));
        MessageRecorder warnings(MessageBox::warn);
        MessageRecorder errors(MessageBox::critical);

        QString pdf;
        if (kind == u"audio") {
            emit_signal(ss::sig_play_audio, {media_file(u"song.mp3"_s)});
        } else if (kind == u"midi") {
            emit_signal(ss::sig_play_midi, {media_file(u"tune.mid"_s, tiny_midi()), u"tune.mid"_s});
        } else if (kind == u"video") {
            emit_signal(ss::sig_show_youtube, {u"dQw4w9WgXcQ"_s});
        } else if (kind == u"jjazz") {
            emit_signal(ss::sig_show_jjazz, {media_file(u"song.sng"_s)});
        } else {
            // Catches the name of the temporary PDF that the expected line needs. For the other
            // kinds pdf stays empty, which does no harm because their lines have no "{pdf}" to
            // replace.
            const tw_actions::ShowCallback callback = [&pdf](const QString &path) { pdf = path; };
            emit_signal(ss::sig_show_chord,
                        {media_file(u"chart.cho"_s), QVariant::fromValue(callback)});
        }
        // The program runs on its own, so its line may come after the signal has returned; 5
        // seconds is the most that a slow machine is given. Comparing the whole list next also
        // shows that the program was started once, not twice.
        QVERIFY(QTest::qWaitFor([&] { return !starts(stub).isEmpty(); }, 5000));
        QCOMPARE(starts(stub), QStringList{QString(expected).replace(u"{pdf}"_s, pdf)});
        QCOMPARE(warnings.texts, QStringList());
        QCOMPARE(errors.texts, QStringList());
        if (!status.isEmpty())
            QCOMPARE(status_text(), status);
    }

    void failures_data()
    {
        // Each row breaks one thing and names the one warning that must follow. The files and the
        // soundfont exist wherever the row is about a program, so that nothing else can be the
        // cause.
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<bool>("nothing_found"); // PATH finds none of the programs
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");

        const QString missing = m_media % u"/missing"_s;
        const auto row = [](const char *name, const Settings &settings, bool nothing_found,
                            const QString &request, const QString &file, const QString &warning) {
            QTest::newRow(name) << settings << nothing_found << request << file << warning;
        };
        const auto ext_audio = [](const QString &player) {
            return Settings{{u"use_external_audio_player"_s, u"True"_s},
                            {u"external_audio_player"_s, player}};
        };
        row("audio file missing", {}, false, u"audio"_s, missing % u".mp3"_s,
            u"Can't find audio file '"_s % missing % u".mp3'."_s);
        row("no audio player", ext_audio(QString()), false, u"audio"_s, u"song.mp3"_s,
            u"No Audio Player given in config file"_s);
        row("audio player not found", ext_audio(u"noplayer"_s), false, u"audio"_s, u"song.mp3"_s,
            u"Audio Player given in config file 'noplayer' not found."_s);
        row("midi file missing", {{u"midi_playback"_s, u"Ext Timidity"_s}}, false, u"midi"_s,
            missing % u".mid"_s, u"Can't find midi file '"_s % missing % u".mid'."_s);
        // PATH has to be emptied here, as in the fluidsynth rows: a machine that runs this suite
        // has the real programs installed, and they would be found.
        row("timidity not found", {{u"midi_playback"_s, u"Ext Timidity"_s}}, true, u"midi"_s,
            u"tune.mid"_s, u"Timidity player, timidity, not found."_s);
        row("real time, no soundfont",
            {{u"midi_playback"_s, u"Ext FluidSynth"_s}, {u"soundfont_file"_s, {}}}, false,
            u"midi"_s, u"tune.mid"_s, u"Can't find soundfont file ''."_s);
        row("conversion, soundfont missing",
            {{u"midi_playback"_s, u"Ext FluidSynth Conversion, Built-in Player"_s},
             {u"soundfont_file"_s, missing % u".sf2"_s}},
            false, u"midi"_s, u"tune.mid"_s,
            u"Can't find soundfont file '"_s % missing % u".sf2'."_s);
        row("conversion, fluidsynth not found",
            {{u"midi_playback"_s, u"Ext FluidSynth Conversion, Built-in Player"_s},
             {u"soundfont_file"_s, soundfont}},
            true, u"midi"_s, u"tune.mid"_s,
            u"Midi to Audio conversion program, fluidsynth, not found."_s);
        row("real time, fluidsynth not found",
            {{u"midi_playback"_s, u"Ext FluidSynth"_s}, {u"soundfont_file"_s, soundfont}}, true,
            u"midi"_s, u"tune.mid"_s, u"FluidSynth player, fluidsynth, not found."_s);
        row("no midi player",
            {{u"midi_playback"_s, u"Ext MIDI Player"_s}, {u"external_midi_player"_s, {}}}, false,
            u"midi"_s, u"tune.mid"_s, u"No Midi Player given in config file."_s);
        row("midi player not found",
            {{u"midi_playback"_s, u"Ext MIDI Player"_s}, {u"external_midi_player"_s, u"nomidi"_s}},
            false, u"midi"_s, u"tune.mid"_s,
            u"Midi Player given in config file 'nomidi' not found."_s);
        row("no video viewer", {{u"external_youtube_viewer"_s, {}}}, false, u"video"_s,
            u"dQw4w9WgXcQ"_s, u"No YouTube Viewer given in config file"_s);
        row("video viewer not found", {{u"external_youtube_viewer"_s, u"/no/viewer"_s}}, false,
            u"video"_s, u"dQw4w9WgXcQ"_s,
            u"YouTube Viewer given in config file '/no/viewer' not found."_s);
        row("chart missing", {}, false, u"chord"_s, missing % u".cho"_s,
            u"Can't find chordpro file '"_s % missing % u".cho'."_s);
        // An empty setting falls back to the name chordpro, which is why the warning names a
        // command that the settings do not contain.
        row("formatter not found", {{u"chordpro_program"_s, {}}}, true, u"chord"_s, u"chart.cho"_s,
            u"ChordPro command 'chordpro' not found."_s);
        row("song missing", {}, false, u"jjazz"_s, missing % u".sng"_s,
            u"Can't find jjazz file '"_s % missing % u".sng'."_s);
        row("jjazzlab not found", {}, true, u"jjazz"_s, u"song.sng"_s,
            u"JJazzLab command 'jjazzlab' not found."_s);
    }
    // Sends one request that cannot succeed and checks that it ends in exactly one warning and has
    // no other effect. The spies and recorders are made before the request because the checks
    // follow it directly.
    void failures()
    {
        QFETCH(Settings, settings);
        QFETCH(bool, nothing_found);
        QFETCH(QString, request);
        QFETCH(QString, file);
        QFETCH(QString, warning);
        configure(settings);
        // Replaces PATH instead of putting a folder in front of it, so neither the stubs of
        // earlier tests nor the system's programs can be found.
        if (nothing_found)
            qputenv("PATH", QFile::encodeName(m_empty));
        // A name without a folder is a file the test makes.
        const QString path = file.startsWith(u'/')
                                 ? file
                                 : (request == u"video" ? file : media_file(file, tiny_midi()));
        BusSpy shown(m_frame->bus(), text(core_signals::sig_search_results));
        BusSpy started(m_frame->bus(), text(ms::sig_play_midi_started));
        MessageRecorder warnings(MessageBox::warn);
        MessageRecorder errors(MessageBox::critical);
        // Compared with the listing afterwards instead of with an empty one, so that files already
        // in the folder do not count against this request.
        const QStringList before = QDir(m_tmp).entryList(QDir::Files);
        bool called = false;

        if (request == u"audio")
            emit_signal(ss::sig_play_audio, {path});
        else if (request == u"midi")
            emit_signal(ss::sig_play_midi, {path, path});
        else if (request == u"video")
            emit_signal(ss::sig_show_youtube, {path});
        else if (request == u"jjazz")
            emit_signal(ss::sig_show_jjazz, {path});
        else
            emit_signal(ss::sig_show_chord,
                        {path, QVariant::fromValue(tw_actions::ShowCallback(
                                   [&called](const QString &) { called = true; }))});

        QCOMPARE(warnings.texts, QStringList{warning});
        QCOMPARE(errors.texts, QStringList());
        // Nothing started, nothing announced, no temporary file left behind.
        QCOMPARE(started.count(), 0);
        QVERIFY(!called);
        // A group id is positive and 0 means no child, so a sum of 0 shows that none of the four
        // handlers has one.
        QCOMPARE(m_frame->audio().child_group() + m_frame->midi().child_group() +
                     m_frame->youtube().child_group() + m_frame->jjazz().child_group(),
                 qint64(0));
        QCOMPARE(QDir(m_tmp).entryList(QDir::Files), before);
        QVERIFY(!status_text().startsWith(u"Audio: "_s));
    }

    // Every start ends what plays of the other kinds and of its own; built-in audio
    // leaves an external audio player alone (it announces nothing before it starts).
    void every_start_stops_the_others_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("starting");
        QTest::addColumn<bool>("stopped");
        for (const QString &running : {u"audio"_s, u"midi"_s, u"video"_s}) {
            for (const QString &starting :
                 {u"audio"_s, u"midi"_s, u"video"_s, u"builtin audio"_s, u"builtin midi"_s}) {
                // The only pair that leaves the running program alone. With midi running and
                // builtin audio starting the value is true, and so it is for audio running and
                // builtin midi starting.
                const bool stopped = !(running == u"audio" && starting == u"builtin audio");
                QTest::newRow(qPrintable(running % u" running, "_s % starting % u" starts"_s))
                    << running << starting << stopped;
            }
            QTest::newRow(qPrintable(running % u" running, Stop Media"_s))
                << running << u"stop media"_s << true;
        }
    }
    // Starts one stub, then a second medium or Stop Media, and follows the first process by its id
    // to see whether it ends. The second start uses the same frame, so the handlers have to tell
    // each other through the bus.
    void every_start_stops_the_others()
    {
        QFETCH(QString, running);
        QFETCH(QString, starting);
        QFETCH(bool, stopped);
        // The stubs have to keep running: one that exits by itself would be gone in any case, and
        // its end would prove nothing.
        for (const QString &stub : {u"aplayer"_s, u"mplayer"_s, u"viewer"_s})
            write_stub(m_bin, stub, Stub::Run);
        configure(players());
        MessageRecorder warnings(MessageBox::warn);
        start_kind(running);
        // Taken before the second start, because group_of() answers with the new program once the
        // same kind has started again.
        const qint64 first = group_of(running);
        QVERIFY(alive(first));

        // Changes only the player of the kind about to start; the program already running is not
        // touched by the new settings.
        if (starting.startsWith(u"builtin"_s))
            configure(players(starting));
        // Made after the first start, so that it counts only what the second one announces.
        BusSpy local(m_frame->bus(), text(ms::sig_play_audio_local));
        if (starting == u"stop media")
            emit_signal(shell_signals::sig_stop_media);
        else
            start_kind(starting);

        QCOMPARE(warnings.texts, QStringList());
        if (stopped) {
            // The kind's handler has let its child go, and the child ends and is reaped.
            if (starting != running)
                QCOMPARE(group_of(running), qint64(0));
            QVERIFY(QTest::qWaitFor([&] { return !alive(first); }, 3000));
        } else {
            // Staying alive cannot be waited for, so the event loop gets 300 ms in which a stop
            // that came late would show.
            QTest::qWait(300);
            QCOMPARE(group_of(running), first);
            QVERIFY(alive(first));
        }
        // The new start's own program runs (a second one of the same kind included).
        if (starting == u"audio" || starting == u"midi" || starting == u"video") {
            QVERIFY(alive(group_of(starting)));
            QVERIFY(group_of(starting) != first);
        }
        // Both built-in kinds hand their file over with this signal, built-in MIDI included, and
        // each does it once.
        if (starting.startsWith(u"builtin"_s))
            QCOMPARE(local.count(), 1);
    }

    void the_notes_come_before_the_midi_plays()
    {
        write_stub(m_bin, u"mplayer"_s, Stub::Exit);
        configure({{u"midi_playback"_s, u"Ext MIDI Player"_s},
                   {u"external_midi_player"_s, u"mplayer"_s}});
        // The notes are found by adding ".txt" to the full name of the MIDI file, so "with
        // notes.mid" goes with "with notes.mid.txt".
        const QString midi = media_file(u"with notes.mid"_s, tiny_midi());
        // Not valid UTF-8: shown with a replacement character, the rest as it is.
        media_file(u"with notes.mid.txt"_s, "/composer: B\xe9la\nPlay it slow.\n");
        QStringList events;
        // Makes a callback for one signal. The name is captured by value because the parameter is
        // gone when the callback runs; events is captured by reference so that all four spies
        // write to one list and their order across the signals can be compared.
        const auto note = [&events](const QString &name) {
            return [&events, name](const QVariantList &a) {
                events << name % u'|' % a.value(0).toString();
            };
        };
        BusSpy clear(m_frame->bus(), text(core_signals::sig_clear_results), 0, note(u"clear"_s));
        BusSpy add(m_frame->bus(), text(core_signals::sig_addto_results), 1, note(u"add"_s));
        BusSpy starting(m_frame->bus(), text(ms::sig_play_midi_starting), 0, note(u"starting"_s));
        BusSpy started(m_frame->bus(), text(ms::sig_play_midi_started), 1, note(u"started"_s));
        QPlainTextEdit *results = m_frame->tab_bar().resultsText();
        // Old text in the view, so that the later comparison shows that it was cleared and not
        // added to.
        results->setPlainText(u"earlier output"_s);

        emit_signal(ss::sig_play_midi, {midi, u"with notes.mid"_s});
        const QString notes = u"/composer: B\ufffdla\nPlay it slow.\n"_s;
        // The signals without an argument leave nothing after the bar: value(0) of an empty list
        // is an invalid QVariant, whose text is empty.
        QCOMPARE(events, (QStringList{u"clear|"_s, u"add|"_s % notes, u"starting|"_s,
                                      u"started|Midi: "_s % midi}));
        QCOMPARE(results->toPlainText(), notes);
        QTabWidget *tabs = m_frame->tab_bar().mainTabBar();
        QVERIFY(tabs->isTabVisible(MT::Results));
        QCOMPARE(tabs->currentIndex(), int(MT::Results));
    }

    // An audio stub is left running while a MIDI request with an unknown mode comes in. The notes
    // are still shown, but the announcement that MIDI is starting does not go out, and the audio
    // player goes on with the same process id.
    void an_unknown_mode_is_a_critical_box_and_stops_nothing()
    {
        write_stub(m_bin, u"aplayer"_s, Stub::Run);
        configure(players());
        start_kind(u"audio"_s);
        const qint64 player = group_of(u"audio"_s);
        QVERIFY(alive(player));
        configure({{u"use_external_audio_player"_s, u"True"_s},
                   {u"external_audio_player"_s, u"aplayer"_s},
                   {u"midi_playback"_s, u"Ext Bogus"_s}});
        const QString midi = media_file(u"odd.mid"_s, tiny_midi());
        media_file(u"odd.mid.txt"_s, "notes\n");
        BusSpy starting(m_frame->bus(), text(ms::sig_play_midi_starting), 0);
        BusSpy added(m_frame->bus(), text(core_signals::sig_addto_results));
        MessageRecorder errors(MessageBox::critical);

        emit_signal(ss::sig_play_midi, {midi, midi});
        QCOMPARE(errors.texts,
                 QStringList{u"ERROR-DEV: Midi playback mode 'Ext Bogus' not recognized"_s});
        QCOMPARE(added.firsts(), QVariantList{u"notes\n"_s});
        QCOMPARE(starting.count(), 0);
        // Gives a stop that came late the time to show before the player is checked.
        QTest::qWait(200);
        QCOMPARE(group_of(u"audio"_s), player);
        QVERIFY(alive(player));
    }

    // Follows a chart from the formatter through the callback to the viewer, and checks that the
    // temporary PDF is there for the callback and gone by the announcement.
    void a_chart_is_shown_then_its_pdf_goes()
    {
        write_stub(m_bin, u"chordpro"_s, Stub::WritePdf);
        configure({{u"chordpro_program"_s, QString()}});
        const QString chart = media_file(u"Blue Moon.cho"_s, "{title: Blue Moon}\n");
        auto *viewer = m_frame->window().findChild<PDFViewer *>();
        QVERIFY(viewer);
        QString handed;
        qint64 size_then = 0;
        // Plays the part of the one who asked for the chart: it passes the PDF on to the viewer
        // while the file exists. The size has to be noted here, since there is nothing left to
        // measure after the request.
        const tw_actions::ShowCallback callback = [&](const QString &pdf) {
            handed = pdf;
            size_then = QFileInfo(pdf).size();
            emit_signal(ss::sig_showFt, {pdf, chart, u"Blue Moon"_s});
        };
        BusSpy shown(m_frame->bus(), text(ms::sig_chordpro_shown), 1, [&](const QVariantList &) {
            // Announced once the temporary PDF is gone.
            QVERIFY(!QFileInfo::exists(handed));
        });

        emit_signal(ss::sig_show_chord, {chart, QVariant::fromValue(callback)});
        QVERIFY(handed.startsWith(m_tmp % u"/tarnwick-chordpro-"_s));
        QVERIFY(handed.endsWith(u".pdf"_s));
        // The same size as the file the stub copies: the formatter had finished writing when the
        // callback got the name.
        QCOMPARE(size_then, QFileInfo(m_chart_pdf).size());
        QVERIFY(!QFileInfo::exists(handed));
        QCOMPARE(shown.firsts(), QVariantList{QString(u"ChordPro: "_s % chart)});
        QCOMPARE(status_text(), u"ChordPro: "_s % chart);
        // The viewer opened the chart before its file went, and turns its pages still.
        QCOMPARE(viewer->page_count(), 2);
        // Turning a page after the file has gone shows that the viewer does not need its name any
        // more. The PDF has two pages, so the step goes from 0 to 1.
        viewer->next_page();
        QCOMPARE(viewer->current_page(), 1); // counted from 0
        QCOMPARE(temporaries(u"tarnwick-chordpro"_s), QStringList());
    }

    // The formatter ends with status 3 and writes no PDF. That must give one critical box and no
    // warning, the callback must not run, and the temporary file must go all the same.
    void a_failing_formatter_is_an_error_and_nothing_is_shown()
    {
        write_stub(m_bin, u"chordpro"_s, Stub::Fail);
        configure({{u"chordpro_program"_s, QString()}});
        const QString chart = media_file(u"bad.cho"_s, "{bogus}\n");
        bool called = false;
        BusSpy shown(m_frame->bus(), text(ms::sig_chordpro_shown));
        MessageRecorder errors(MessageBox::critical);
        MessageRecorder warnings(MessageBox::warn);

        emit_signal(ss::sig_show_chord,
                    {chart, QVariant::fromValue(tw_actions::ShowCallback(
                                [&called](const QString &) { called = true; }))});
        // Has to come before the two checks of the text: QCOMPARE leaves the test when the list is
        // empty, so texts[0] is not read then.
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts[0].contains(u"exit code 3"_s), qPrintable(errors.texts[0]));
        QVERIFY2(errors.texts[0].contains(u"unknown directive {bogus}"_s),
                 qPrintable(errors.texts[0]));
        QVERIFY(!called);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(warnings.texts, QStringList());
        QCOMPARE(temporaries(u"tarnwick-chordpro"_s), QStringList());
    }

    // A real conversion by fluidsynth, its end delivered by the runner: the FLAC plays
    // and stays while it is the one playing.
    void the_converted_flac_plays_and_goes_when_it_is_done_with()
    {
        configure({{u"midi_playback"_s, u"Ext FluidSynth Conversion, Built-in Player"_s},
                   {u"soundfont_file"_s, soundfont},
                   {u"use_external_audio_player"_s, u"False"_s}});
        const QString midi = media_file(u"convert me.mid"_s, tiny_midi());
        // The runner of the process reports on the bus of the frame.
        ExternalCommands runner;
        // Replaces the suite's command service by this runner for the length of the test, so that
        // the end of a process comes back through the event loop.
        Store().set_service(u"commands"_s, &runner);
        // Puts the suite's service back on every way out, also when a QVERIFY returns early. It is
        // declared after runner and so destroyed before it, which means the store does not keep a
        // pointer to a runner that is gone.
        struct Restore {
            Services &services;
            ~Restore() { Store().set_service(u"commands"_s, &services.commands()); }
        } restore{m_services};
        BusSpy local(m_frame->bus(), text(ms::sig_play_audio_local));
        BusSpy started(m_frame->bus(), text(ms::sig_play_audio_started));
        MessageRecorder errors(MessageBox::critical);
        MessageRecorder warnings(MessageBox::warn);

        // Converts once and returns the FLAC's path, taken from the announcement of local
        // playback, or an empty text after 20 seconds. The count taken before the request keeps an
        // earlier announcement from being mistaken for the new one.
        const auto convert = [&]() -> QString {
            const qsizetype before = local.count();
            emit_signal(ss::sig_play_midi, {midi, midi});
            if (!QTest::qWaitFor([&] { return local.count() > before; }, 20000))
                return QString();
            return local.calls.last().value(0).toString();
        };
        const QString first = convert();
        QVERIFY(!first.isEmpty());
        QCOMPARE(errors.texts, QStringList());
        QVERIFY(first.startsWith(m_tmp % u"/tarnwick-midi-"_s) && first.endsWith(u".flac"_s));
        QFile flac(first);
        QVERIFY(flac.open(QIODevice::ReadOnly));
        // These four bytes open every FLAC stream, so the content is checked and not just the
        // ending of the name.
        QCOMPARE(flac.read(4), QByteArray("fLaC"));
        flac.close();
        // Its own start announcement stopped the MIDI handler, and the file stayed.
        QCOMPARE(started.firsts().last(), QVariant(first));
        QCOMPARE(status_text(), first);
        QVERIFY(QFileInfo::exists(first));

        // The next conversion replaces it.
        const QString second = convert();
        // Each conversion writes to a new name. The old file goes when the new one takes over, and
        // the new one must not be deleted along with it.
        QVERIFY(!second.isEmpty() && second != first);
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(second));

        // The player given another file.
        emit_signal(ss::sig_play_audio, {media_file(u"song.mp3"_s)});
        // Checked without waiting: the file is gone by the time the request for the other song
        // returns.
        QVERIFY(!QFileInfo::exists(second));

        // Stop Media.
        const QString third = convert();
        // Also fails if the conversion timed out, because an empty path does not exist.
        QVERIFY(QFileInfo::exists(third));
        emit_signal(shell_signals::sig_stop_media);
        QVERIFY(!QFileInfo::exists(third));

        // The application's end.
        const QString fourth = convert();
        QVERIFY(QFileInfo::exists(fourth));
        emit_signal(shell_signals::sig_stopping);
        QVERIFY(!QFileInfo::exists(fourth));
        QCOMPARE(temporaries(u"tarnwick-midi"_s), QStringList());
        QCOMPARE(warnings.texts, QStringList());
    }

    // Counts the boxes over several plays without a soundfont: one for two plays in a row, and one
    // more after the reset. The real message boxes are bound here, so each one has to be answered
    // for the play to continue.
    void the_soundfont_warning_shows_once_until_reset()
    {
        configure({{u"midi_playback"_s, u"Built-in Player"_s}, {u"soundfont_file"_s, QString()}});
        const std::unique_ptr<MessageBoxes> boxes = tw_message_box::bind_message_boxes();
        store_hooks::msgOnceReset(u"vlc-sf-reqd"_s);
        const QString midi = media_file(u"plain.mid"_s, tiny_midi());
        // The built-in player takes up the emptied setting at its next play and, the
        // setting having been cleared, resets the warning's flag once: settle that.
        {
            ModalAnswer answer(u"OK"_s, 1);
            emit_signal(ss::sig_play_midi, {midi, midi});
        }
        store_hooks::msgOnceReset(u"vlc-sf-reqd"_s);
        BusSpy local(m_frame->bus(), text(ms::sig_play_audio_local));
        {
            ModalAnswer answer(u"OK"_s, 1);
            emit_signal(ss::sig_play_midi, {midi, midi});
            // The second play finds the warning already shown and opens no box, so the answerer
            // has seen one box after two plays.
            emit_signal(ss::sig_play_midi, {midi, midi});
            QCOMPARE(answer.seen().size(), 1);
            QCOMPARE(answer.seen()[0].text, vlc_sf_reqd);
        }
        store_hooks::msgOnceReset(u"vlc-sf-reqd"_s);
        {
            ModalAnswer answer(u"OK"_s, 1);
            emit_signal(ss::sig_play_midi, {midi, midi});
        }
        // Playback goes on either way.
        QCOMPARE(local.firsts(), (QVariantList{midi, midi, midi}));
    }

    void each_request_describes_its_medium_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("relpath");
        QTest::addColumn<QString>("expected"); // the start of the Media Info text
        const QString m = m_media;
        QTest::newRow("audio") << u"audio"_s << u"song.mp3"_s << QString()
                               << u"Path: "_s % m % u"/song.mp3"_s;
        // The request also carries the name as the row shows it, "Jazz/tune.mid". The text must
        // use the real path instead, and the "<br>" shows that the path ends right after the file
        // name.
        QTest::newRow("midi, a row's file name") << u"midi"_s << u"tune.mid"_s << u"Jazz/tune.mid"_s
                                                 << u"Path: "_s % m % u"/tune.mid<br>"_s;
        // An empty expectation asks for an empty text, not for any text at all; the test treats
        // this case separately.
        QTest::newRow("video empties the view")
            << u"video"_s << QString() << QString() << QString();
        QTest::newRow("chordpro") << u"chord"_s << u"chart.cho"_s << QString()
                                  << u"Path: "_s % m % u"/chart.cho"_s;
        QTest::newRow("jjazzlab") << u"jjazz"_s << u"song.sng"_s << QString()
                                  << u"Path: "_s % m % u"/song.sng"_s;
    }
    void each_request_describes_its_medium()
    {
        QFETCH(QString, request);
        QFETCH(QString, file);
        QFETCH(QString, relpath);
        QFETCH(QString, expected);
        for (const QString &stub : {u"mplayer"_s, u"viewer"_s, u"chordpro"_s, u"jjazzlab"_s})
            write_stub(m_bin, stub, stub == u"chordpro" ? Stub::WritePdf : Stub::Exit);
        configure({{u"use_external_audio_player"_s, u"False"_s},
                   {u"midi_playback"_s, u"Ext MIDI Player"_s},
                   {u"external_midi_player"_s, u"mplayer"_s},
                   {u"external_youtube_viewer"_s, u"viewer"_s},
                   {u"chordpro_program"_s, QString()}});
        const QString path = file.isEmpty() ? QString() : media_file(file, tiny_midi());
        // Something is described first, so that the video request has a text to empty. The spy is
        // made after it, so exactly one announcement is left to expect.
        emit_signal(ss::sig_play_audio, {media_file(u"before.mp3"_s)});
        BusSpy info(m_frame->bus(), text(ms::sig_show_file_info));
        if (request == u"audio")
            emit_signal(ss::sig_play_audio, {path});
        else if (request == u"midi")
            emit_signal(ss::sig_play_midi, {path, relpath});
        else if (request == u"video")
            emit_signal(ss::sig_show_youtube, {u"dQw4w9WgXcQ"_s});
        else if (request == u"jjazz")
            emit_signal(ss::sig_show_jjazz, {path});
        else
            emit_signal(
                ss::sig_show_chord,
                {path, QVariant::fromValue(tw_actions::ShowCallback([](const QString &) {}))});
        QCOMPARE(info.count(), 1);
        const QString shown = info.calls[0].value(0).toString();
        // Every text starts with the empty text, so startsWith() alone would accept anything in
        // the video row.
        QVERIFY2(expected.isEmpty() ? shown.isEmpty() : shown.startsWith(expected),
                 qPrintable(shown));
    }

    // A program asked to end gets SIGTERM first; one that ignores it is killed about a
    // second later while the event loop goes on, and nothing is left as a zombie. At
    // the application's end the same stop waits.
    void a_stop_asks_first_and_kills_later_without_blocking()
    {
        configure(players());
        write_stub(m_bin, u"mplayer"_s, Stub::LogTerm);
        start_kind(u"midi"_s);
        QVERIFY(QTest::qWaitFor([&] { return !starts(u"mplayer"_s).isEmpty(); }, 3000));
        const qint64 polite = group_of(u"midi"_s);
        emit_signal(shell_signals::sig_stop_media);
        QVERIFY(QTest::qWaitFor([&] { return !alive(polite); }, 3000));
        // Written by the stub's trap. SIGKILL cannot be trapped, so the file shows that the
        // program ended on the request and not by force.
        QVERIFY(QFileInfo::exists(log_path(u"mplayer"_s) % u".term"_s));

        write_stub(m_bin, u"mplayer"_s, Stub::IgnoreTerm);
        // Without this the line of the first stub would end the next wait at once, before the new
        // stub has set its trap and logged its start.
        QFile::remove(log_path(u"mplayer"_s));
        start_kind(u"midi"_s);
        QVERIFY(QTest::qWaitFor([&] { return !starts(u"mplayer"_s).isEmpty(); }, 3000));
        const qint64 stubborn = group_of(u"midi"_s);
        int ticks = 0;
        QTimer ticker;
        // Counts turns of the event loop while the stop is pending; a handler that blocked the GUI
        // would keep the timer from firing.
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        QElapsedTimer clock;
        clock.start();
        emit_signal(shell_signals::sig_stop_media);
        // Stop Media must return at once although the program ignores the request; the kill has to
        // come later, from the event loop.
        QVERIFY(clock.elapsed() < 300);
        QTest::qWait(400);
        // About 400 ms after the stop the program must still be there: it was given its time and
        // not killed straight away.
        QVERIFY2(alive(stubborn), qPrintable(starts(u"mplayer"_s).join(u' ')));
        QVERIFY(QTest::qWaitFor([&] { return !alive(stubborn); }, 3000));
        // A little below the full second, to allow for the precision of timers. The 30 ticks
        // expected next need about 600 ms of running event loop at one every 20 ms.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        // The GUI went on ticking meanwhile.
        QVERIFY2(ticks >= 30, qPrintable(QString::number(ticks)));

        QFile::remove(log_path(u"mplayer"_s));
        start_kind(u"midi"_s);
        QVERIFY(QTest::qWaitFor([&] { return !starts(u"mplayer"_s).isEmpty(); }, 3000));
        const qint64 at_exit = group_of(u"midi"_s);
        QVERIFY(alive(at_exit));
        // From here the expectation is reversed. At the application's end no event loop would be
        // left to do the kill, so the signal itself must take about a second, and the program is
        // gone when it returns.
        clock.restart();
        emit_signal(shell_signals::sig_stopping);
        QVERIFY(clock.elapsed() >= 900);
        QVERIFY(!alive(at_exit));
    }

    // One JJazzLab at a time: the second request ends the first, which ignores the
    // request to end and is killed after 5 seconds.
    void a_second_song_ends_the_first_jjazzlab()
    {
        write_stub(m_bin, u"jjazzlab"_s, Stub::IgnoreTerm);
        const QString first_song = media_file(u"first.sng"_s);
        const QString second_song = media_file(u"second.sng"_s);
        BusSpy shown(m_frame->bus(), text(ms::sig_jjazzlab_shown));
        emit_signal(ss::sig_show_jjazz, {first_song});
        QVERIFY(QTest::qWaitFor([&] { return !starts(u"jjazzlab"_s).isEmpty(); }, 3000));
        const qint64 first = m_frame->jjazz().child_group();
        QVERIFY(alive(first));

        QElapsedTimer clock;
        clock.start();
        emit_signal(ss::sig_show_jjazz, {second_song});
        // Unlike Stop Media, this request blocks until the first program is gone. The limit is a
        // little below the 5 seconds, to allow for the precision of timers, and the next line
        // needs no waiting.
        QVERIFY2(clock.elapsed() >= 4900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!alive(first));
        const qint64 second = m_frame->jjazz().child_group();
        // This check also protects the kill at the end. alive() refuses 0, and with 0 that call
        // would send SIGKILL to the test's own process group.
        QVERIFY(alive(second) && second != first);
        // The second program logs its start on its own time, so the line is waited for before the
        // two starts are compared in order.
        QVERIFY(QTest::qWaitFor([&] { return starts(u"jjazzlab"_s).size() == 2; }, 3000));
        QCOMPARE(starts(u"jjazzlab"_s),
                 (QStringList{u"jjazzlab|"_s % first_song, u"jjazzlab|"_s % second_song}));
        QCOMPARE(shown.firsts(), (QVariantList{first_song, second_song}));
        // Kill the second at once at the end instead of waiting 5 s more.
        ::kill(static_cast<pid_t>(-second), SIGKILL);
    }
};

// Makes the QApplication that the main window needs and runs the private slots in the order of
// their declaration.
QTEST_MAIN(TestMediaHandlers)
#include "test_tw_media_handlers.moc"
