#pragma once

#include "media/tw_media.h"

// The handlers of the media that are not music PDFs: audio, MIDI, video, ChordPro
// charts and JJazzLab songs. Each turns a play or show request from the bus into an
// action (the built-in player, or an outside program), tells the media information
// what was opened and announces its starts, which the wiring turns into stops of the
// other players and into status-bar texts.
//
// Outside programs are looked up first, as the platform looks up commands, then
// started with an argument list (never a shell) that begins with the name as
// configured, their output and error output going to the null device. A stop asks
// the program's whole process group to end and kills it about a second later
// without holding up the GUI; the application's end does the same and waits for it.
//
// The start-up makes one of each, in the order audio, JJazzLab, ChordPro, video,
// MIDI, and owns them. Audio, Midi, YouTube and ChordPro are made through make():
// while one is held in its Store member, a later make() returns it and registers
// nothing again. JJazzLab has a plain constructor and is simply made once.

#include "core/SignalManager.h"
#include "core/tw_io.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class SigMan;

namespace media_handlers {

// An options setting as arguments: the words between runs of white space; no
// quoting, so no option holds a blank, and an empty setting gives none.
QStringList option_words(const QString &options);
// Whether the program would start: a name with a folder part must name an
// executable file, a bare name is searched along PATH.
bool program_found(const QString &program);
// The watch address of a video id, or nothing for an id that is no plain video id
// (the address is handed to an outside program).
std::optional<QString> watch_address(const QString &video_id);
// The text of a MIDI file's notes file, invalid UTF-8 shown as replacement
// characters; nothing when there is no such file or it cannot be read.
std::optional<QString> notes_text(const QString &midi_path);
// The notes file beside a MIDI file: its whole name with ".txt" appended.
QString notes_path(const QString &midi_path);

// How long a stopped outside program has to end before its group is killed.
inline constexpr int stop_grace_ms = 1000;
// JJazzLab gets longer: it may be saving a song.
inline constexpr int jjazz_grace_ms = 5000;

// The one child process a handler keeps, and the ones it is still stopping.
class OutsideProgram {
public:
    explicit OutsideProgram(QObject *owner) : m_owner(owner) {}
    ~OutsideProgram();
    OutsideProgram(const OutsideProgram &) = delete;
    OutsideProgram &operator=(const OutsideProgram &) = delete;

    // Starts the program (found beforehand) with the arguments and keeps it.
    // False, with the reason in `error`, when it did not start.
    bool start(const QString &program, const QStringList &arguments, QString *error);
    // Asks the kept child's group to end and lets it go at once; it is killed after
    // the grace time if anything of it is left. Nothing when none is kept.
    void stop();
    // The same, waiting until it has ended; also completes every stop still under
    // way. For the end of the application.
    void close(int grace_ms = stop_grace_ms);

    // The kept child's process group, 0 when none is kept.
    qint64 group() const;

private:
    QObject *m_owner;
    std::unique_ptr<tw_io::Child> m_child;
};

} // namespace media_handlers

// What the five have in common: the bus, the shared media information and one
// outside program.
class MediaHandler : public QObject {
    Q_OBJECT
public:
    ~MediaHandler() override;
    MediaHandler(const MediaHandler &) = delete;
    MediaHandler &operator=(const MediaHandler &) = delete;

    FileInfo &fileInfo() const { return m_file_info; }
    // The kept outside program's process group, 0 when none is kept.
    qint64 child_group() const { return m_program.group(); }

protected:
    MediaHandler(const QString &name, FileInfo &file_info);

    SigMan &bus() const { return *m_bus; }
    void send(const char16_t *signal, const QVariantList &args = {});
    void register_signal(const char16_t *signal, PayloadKinds kinds);
    // A slot that reaches this handler only while it lives.
    void register_slot(const char16_t *slot, const QString &function, const QStringList &parameters,
                       std::function<void(const QVariantList &)> call);
    // Starts an outside program that was found; a start that fails is shown as a
    // warning. True when it runs.
    bool start_program(const QString &program, const QStringList &arguments);
    // Starts the outside program that the setting `program_key` names, with the words
    // of `options_key` and the target: warns with `none_text` when none is configured
    // and "<what> given in config file '<program>' not found." when it is not found.
    // True when it runs.
    bool start_configured(const QString &program_key, const QString &options_key,
                          const QString &target, const QString &none_text, const QString &what);

    media_handlers::OutsideProgram m_program{this};

private:
    SigMan *m_bus;
    FileInfo &m_file_info;
};

class Audio : public MediaHandler {
    Q_OBJECT
public:
    // The process's audio handler: made and registered on the first call, which
    // owns it; every later call while it lives returns it.
    static Audio *make(FileInfo &file_info);
    ~Audio() override;

    void play(const QString &path);
    // Asks the external player to end, without waiting.
    void stop() { m_program.stop(); }
    // The same, waiting for its end (the application ends).
    void close() { m_program.close(); }

private:
    explicit Audio(FileInfo &file_info);
};

class Midi : public MediaHandler {
    Q_OBJECT
public:
    static Midi *make(FileInfo &file_info);
    ~Midi() override;

    // The path and the name the request gives the file (the table row's file name,
    // or the path again).
    void play(const QString &path, const QString &file);
    // The conversion's end: the exit code and [FLAC path, output, error output].
    void midi_to_audio_ext_command_finished(int rcode, const QVariantList &data);
    // Stops the outside player without waiting. The converted FLAC goes too, except
    // while this handler announces that FLAC's own start.
    void stop();
    // The same, waiting; the FLAC files go (the application ends).
    void close();

    // The FLAC of the latest conversion handed to the player, and the one being
    // converted; empty when none.
    const QString &flac_playing() const { return m_flac_playing; }
    const QString &flac_converting() const { return m_flac_converting; }

private:
    explicit Midi(FileInfo &file_info);
    void remove_flac(QString &path);
    void convert(const QString &path, const QString &soundfont);

    QString m_flac_playing;
    QString m_flac_converting;
    // Set while the handler announces the start of its own FLAC, whose stop request
    // comes back to it through the wiring.
    bool m_announcing_flac = false;
};

class YouTube : public MediaHandler {
    Q_OBJECT
public:
    static YouTube *make(FileInfo &file_info);
    ~YouTube() override;

    void show(const QString &video_id);
    void stop() { m_program.stop(); }
    void close() { m_program.close(); }

private:
    explicit YouTube(FileInfo &file_info);
};

class ChordPro : public MediaHandler {
    Q_OBJECT
public:
    using Callback = std::function<void(const QString &pdf_path)>;

    static ChordPro *make(FileInfo &file_info);
    ~ChordPro() override;

    // Has the formatter write the chart into a temporary PDF, waiting for it, and
    // hands the PDF to the callback; the PDF is deleted when the callback returns,
    // and on every other way out.
    void show(const QString &path, const Callback &callback);
    // The show waits for the formatter, so nothing of it runs by then.
    void close() {}

private:
    explicit ChordPro(FileInfo &file_info);
};

class JJazzLab : public MediaHandler {
    Q_OBJECT
public:
    explicit JJazzLab(FileInfo &file_info);
    ~JJazzLab() override;

    void show(const QString &path);
    // Asks JJazzLab to end and waits up to 5 seconds for it before the kill.
    void close() { m_program.close(media_handlers::jjazz_grace_ms); }
};
