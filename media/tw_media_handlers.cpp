/*
 * Plays or shows audio, MIDI, YouTube, ChordPro and JJazzLab media on requests from the bus,
 * either by starting an outside program or by passing a file to the built-in player. The
 * constructors register the signals and slots; a slot call runs a method that checks its input,
 * hands the names to the shared FileInfo, starts the program and announces the start if it
 * succeeded. MIDI has one detour: a conversion to FLAC runs in the background, and its finish
 * signal comes back to the handler, which then starts the playback. Settings are read from the
 * Store at each request, while the bus is taken once, at construction.
 */
#include "media/tw_media_handlers.h"

#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "media/media_signals.h"
#include "search/tw_actions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace ms = media_signals;

namespace {

QString name(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

QString setting(const QString &key)
{
    // Looked up at each call, so a changed setting counts from the next request on.
    Config *conf = Store().conf();
    if (!conf)
        throw TracedError(u"The media handlers need the configuration, and the Store holds none"_s);
    return conf->val_text(key);
}

bool setting_on(const QString &key)
{
    Config *conf = Store().conf();
    if (!conf)
        throw TracedError(u"The media handlers need the configuration, and the Store holds none"_s);
    return conf->val_bool(key);
}

// Values go into the boxes' rich text escaped; only our own markup stays markup.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

void warn(const QString &text)
{
    store_hooks::msgWarn(text);
}

bool is_file(const QString &path)
{
    return QFileInfo(path).isFile();
}

// The handler held in the Store member, when there is one of that class.
template <class Handler> Handler *held(const QString &member)
{
    // Gives nullptr for an empty member and also for an object of another class.
    return qobject_cast<Handler *>(Store().service<QObject>(member));
}

// The Store member is the flag of the first construction: while it holds the
// handler, nothing is made or registered again.
template <class Handler>
Handler *make_once(const QString &member, const std::function<Handler *()> &construct)
{
    if (Handler *handler = held<Handler>(member))
        return handler;
    // The member is set after the constructor has returned; if that throws, the member stays as it
    // was and a later call tries again.
    Handler *handler = construct();
    Store().set_service<QObject>(member, handler);
    return handler;
}

// Must be called from the destructor of the derived class itself: once the base destructor runs,
// qobject_cast no longer recognises the class and the member would keep a dangling entry. The
// comparison leaves a different handler's entry alone.
template <class Handler> void forget(const QString &member, Handler *handler)
{
    Store store;
    if (held<Handler>(member) == handler)
        store.set(member, Value());
}

const QString audio_member = u"_audio"_s;
const QString midi_member = u"_midi"_s;
const QString youtube_member = u"_youtube"_s;
const QString chord_member = u"_chord"_s;

// Deletes a temporary file on every way out of a scope; a file already gone is no
// error.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// A new empty file in the temporary folder, its name ending in the suffix; the
// warning names the folder and the reason when none can be made.
std::optional<QString> new_temporary(const QString &stem, const QString &suffix)
{
    // Qt replaces the X's with a unique part, and the suffix stays at the end of the name.
    QTemporaryFile file(QDir::tempPath() % u'/' % stem % u"-XXXXXX"_s % suffix);
    // The QTemporaryFile object dies on return and would take the file with it. From here on the
    // caller owns the file and has to delete it.
    file.setAutoRemove(false);
    if (!file.open()) {
        warn(u"Cannot create a temporary file in "_s % esc(QDir::tempPath()) % u": "_s %
             esc(file.errorString()));
        return std::nullopt;
    }
    return file.fileName();
}

const QString vlc_sf_reqd_text =
    u"A soundfont is required on some platforms for midi playback with the build-in player.\n"
    "                         You may have to install a soundfont and indicate its location "
    "in <i>Soundfont</i> setting.\n"
    "                         Proceeding without a soundfont. \n"
    "                         This message will not be repeated unless <i>Soundfont</i> "
    "setting changed.\n"
    "                      "_s;

} // namespace

namespace media_handlers {

QStringList option_words(const QString &options)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    // Splits at blanks with no regard for quotes: --title "My Song" becomes three words, the
    // quotes still in them. Empty options give an empty list.
    return options.split(blanks, Qt::SkipEmptyParts);
}

bool program_found(const QString &program)
{
    if (program.isEmpty())
        return false;
    // A name with a slash is tested as a path, and isFile keeps out folders, which can carry the
    // executable bit too. A bare name is searched for in the PATH.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

std::optional<QString> watch_address(const QString &video_id)
{
    // An id that fails the check never gets into an address; a valid one fills nothing but the v
    // item of the query.
    if (!tw_actions::valid_video_id(video_id))
        return std::nullopt;
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(u"www.youtube.com"_s);
    url.setPath(u"/watch"_s);
    QUrlQuery query;
    query.addQueryItem(u"v"_s, video_id);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString notes_path(const QString &midi_path)
{
    // The suffix is added, not exchanged: the notes of "song.mid" are in "song.mid.txt".
    return midi_path % u".txt"_s;
}

std::optional<QString> notes_text(const QString &midi_path)
{
    QFile file(notes_path(midi_path));
    // Having no notes is the normal case and gives no message. An empty notes file is different:
    // it gives an empty text, which still counts as notes.
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Qt's decoder puts U+FFFD where the bytes are no UTF-8: the notes still show.
    return QString::fromUtf8(file.readAll());
}

OutsideProgram::~OutsideProgram()
{
    close();
}

bool OutsideProgram::start(const QString &program, const QStringList &arguments, QString *error)
{
    // The program's output goes to the null device, so a long-running player cannot block on a
    // pipe that nobody reads.
    auto child = std::make_unique<tw_io::Child>(tw_io::ChildOptions{
        .merge_channels = true,
        .output_file = QProcess::nullDevice(),
        .inherit_stdin = true,
    });
    // The new child is a local until it runs, so a failed start leaves m_child as it was. A
    // successful one replaces it, and the Child object held before is destroyed.
    if (!child->start(program, arguments)) {
        if (error)
            *error = child->error_text();
        return false;
    }
    m_child = std::move(child);
    return true;
}

void OutsideProgram::stop()
{
    // Hands the child to a background stop so that the caller need not sit out the grace time. The
    // stop is given m_owner, under which close() looks for those still pending.
    if (m_child)
        tw_io::BackgroundStop::start(std::move(m_child), stop_grace_ms, m_owner);
}

void OutsideProgram::close(int grace_ms)
{
    // Unlike stop(), this waits: first for the child still held, then for the stops that earlier
    // stop() calls left pending. Afterwards nothing is left to wait for, as the destructor needs.
    if (m_child) {
        m_child->stop(grace_ms);
        m_child.reset();
    }
    // findChildren returns a list of its own, so deleting the children during the loop does not
    // disturb it.
    const auto pending = m_owner->findChildren<tw_io::BackgroundStop *>(Qt::FindDirectChildrenOnly);
    for (tw_io::BackgroundStop *stopping : pending)
        delete stopping; // completes the stop, waiting for it
}

qint64 OutsideProgram::group() const
{
    // 0 means that no child is held, which is also so once stop() has handed it over.
    return m_child ? m_child->group() : 0;
}

} // namespace media_handlers

// ---- MediaHandler ---------------------------------------------------------------

MediaHandler::MediaHandler(const QString &object_name, FileInfo &file_info)
    : m_bus(Store().sigman()), m_file_info(file_info)
{
    setObjectName(object_name);
    // Tested in the base class, so that the derived constructors can register their names without
    // a test of their own.
    if (!m_bus)
        throw TracedError(u"The media handlers need the bus, and the Store holds none"_s);
}

MediaHandler::~MediaHandler() = default;

void MediaHandler::send(const char16_t *signal, const QVariantList &args)
{
    m_bus->emit_signal(name(signal), args);
}

void MediaHandler::register_signal(const char16_t *signal, PayloadKinds kinds)
{
    m_bus->register_signal(name(signal), std::move(kinds));
}

void MediaHandler::register_slot(const char16_t *slot, const QString &function,
                                 const QStringList &parameters,
                                 std::function<void(const QVariantList &)> call)
{
    // The bus outlives the handler; an emission after the handler has gone does
    // nothing rather than touch freed memory.
    const QPointer<MediaHandler> self(this);
    m_bus->register_slot(name(slot),
                         BusSlot::of(function, parameters, [self, call](const QVariantList &args) {
                             if (self)
                                 call(args);
                         }));
}

// True means that the process was started, not that it played anything. The failure is shown here,
// so callers add no message.
bool MediaHandler::start_program(const QString &program, const QStringList &arguments)
{
    QString error;
    if (m_program.start(program, arguments, &error))
        return true;
    warn(u"'"_s % esc(program) % u"' could not be started: "_s % esc(error));
    return false;
}

bool MediaHandler::start_configured(const QString &program_key, const QString &options_key,
                                    const QString &target, const QString &none_text,
                                    const QString &what)
{
    // An empty setting and a program that is not found get different messages, as the user has to
    // mend different things.
    const QString program = setting(program_key);
    if (program.isEmpty()) {
        warn(none_text);
        return false;
    }
    if (!media_handlers::program_found(program)) {
        warn(what % u" given in config file '"_s % esc(program) % u"' not found."_s);
        return false;
    }
    // The target is appended after the options are split, so a path with blanks stays one
    // argument: options "-a -b" and "my song.mp3" give three arguments, the target last.
    return start_program(program, media_handlers::option_words(setting(options_key)) << target);
}

// ---- Audio ------------------------------------------------------------------------

Audio *Audio::make(FileInfo &file_info)
{
    // The capture by reference is good because make_once runs the function before it returns.
    return make_once<Audio>(audio_member, [&file_info] { return new Audio(file_info); });
}

Audio::Audio(FileInfo &file_info) : MediaHandler(u"Audio"_s, file_info)
{
    register_signal(ms::sig_play_audio_starting, {});
    register_signal(ms::sig_play_audio_started, {PayloadKind::Text});
    register_signal(ms::sig_play_audio_local, {PayloadKind::Object});
    register_slot(ms::slot_stop_audio, u"stop"_s, {}, [this](const QVariantList &) { stop(); });
    // value(0) gives an empty value for a missing argument; the path is then empty and fails the
    // file check in play().
    register_slot(ms::slot_play_audio, u"play"_s, {u"path"_s},
                  [this](const QVariantList &a) { play(a.value(0).toString()); });
    register_slot(ms::slot_close_audio, u"close"_s, {}, [this](const QVariantList &) { close(); });
}

Audio::~Audio()
{
    forget(audio_member, this);
}

void Audio::play(const QString &path)
{
    // Tested before the names are saved, so a wrong path leaves the Media Info view on the
    // previous medium.
    if (!is_file(path)) {
        warn(u"Can't find audio file '"_s % esc(path) % u"'."_s);
        return;
    }
    fileInfo().save_filenames(path, path);
    // The built-in player gets the path and the start is announced with the bare path. The
    // external route first sends the starting signal, and its later announcement carries the
    // prefix "Audio: ".
    if (!setting_on(u"use_external_audio_player"_s)) {
        send(ms::sig_play_audio_local, {path});
        send(ms::sig_play_audio_started, {path});
        return;
    }
    send(ms::sig_play_audio_starting);
    if (start_configured(u"external_audio_player"_s, u"external_audio_player_options"_s, path,
                         u"No Audio Player given in config file"_s, u"Audio Player"_s))
        send(ms::sig_play_audio_started, {QString(u"Audio: "_s % path)});
}

// ---- Midi -------------------------------------------------------------------------

Midi *Midi::make(FileInfo &file_info)
{
    return make_once<Midi>(midi_member, [&file_info] { return new Midi(file_info); });
}

Midi::Midi(FileInfo &file_info) : MediaHandler(u"Midi"_s, file_info)
{
    register_signal(ms::sig_play_midi_starting, {});
    register_signal(ms::sig_play_midi_started, {PayloadKind::Text});
    register_signal(ms::sig_midi_to_audio_ext_command_finished,
                    {PayloadKind::Integer, PayloadKind::Object});
    register_slot(ms::slot_stop_midi, u"stop"_s, {}, [this](const QVariantList &) { stop(); });
    register_slot(ms::slot_midi_to_audio_ext_command_finished,
                  u"midi_to_audio_ext_command_finished"_s, {u"rcode"_s, u"data"_s},
                  [this](const QVariantList &a) {
                      // The second argument is a list whose first entry is the FLAC path that
                      // convert() gave to the runner.
                      midi_to_audio_ext_command_finished(a.value(0).toInt(), a.value(1).toList());
                  });
    // The built-in player never announces its own start; the wiring names this slot
    // all the same, and the handler's FLAC rule needs nothing from it.
    register_slot(ms::slot_play_audio_local_started, u"play_audio_local_started"_s, {},
                  [](const QVariantList &) {});
    register_slot(
        ms::slot_play_midi, u"play"_s, {u"path"_s, u"file"_s},
        [this](const QVariantList &a) { play(a.value(0).toString(), a.value(1).toString()); });
    register_slot(ms::slot_close_midi, u"close"_s, {}, [this](const QVariantList &) { close(); });
}

Midi::~Midi()
{
    // Both files belong to this handler, and nobody else would delete them once it is gone.
    remove_flac(m_flac_playing);
    remove_flac(m_flac_converting);
    forget(midi_member, this);
}

// Takes the member by reference and empties it, so that it never names a deleted file. An empty
// path does nothing, which lets callers call it without a test.
void Midi::remove_flac(QString &path)
{
    if (path.isEmpty())
        return;
    QFile::remove(path);
    path.clear();
}

// A conversion under way is left alone: its file stays in m_flac_converting, and playback starts
// when the finish signal arrives. close() deletes that file as well.
void Midi::stop()
{
    m_program.stop();
    // False during the handler's own start announcement, see midi_to_audio_ext_command_finished.
    if (!m_announcing_flac)
        remove_flac(m_flac_playing);
}

void Midi::close()
{
    m_program.close();
    remove_flac(m_flac_playing);
    remove_flac(m_flac_converting);
}

void Midi::play(const QString &path, const QString &file)
{
    // Comes before every check, so the view describes the requested file even if it cannot be
    // played. The second name decides which summary is made.
    fileInfo().save_filenames(path, file);
    const QString mode = setting(u"midi_playback"_s);

    // Notes are shown whatever becomes of the playback. The tab is made visible before it is
    // selected, and old results are cleared before the text is added; an empty notes file clears
    // them too.
    if (const std::optional<QString> notes = media_handlers::notes_text(path)) {
        store_hooks::setTabVisible(MT::Results, true);
        store_hooks::selectTab(MT::Results);
        send(core_signals::sig_clear_results);
        send(core_signals::sig_addto_results, {*notes});
    }

    const Const *c = Store().constants();
    if (!c)
        throw TracedError(u"The MIDI handler needs the constants, and the Store holds none"_s);
    // Rejects unknown modes before anything is announced. It also means that what is left after
    // the branches below can be nothing but Midi_Ext, so a new mode needs both an entry here and a
    // branch.
    if (mode != c->Midi_BI && mode != c->Midi_Ext && mode != c->Midi_Tim && mode != c->Midi_FS &&
        mode != c->Midi_FS_BI) {
        store_hooks::msgCritical(u"ERROR-DEV: Midi playback mode '"_s % esc(mode) %
                                 u"' not recognized"_s);
        return;
    }

    // Sent before the file is checked, so listeners get it for a missing file as well.
    send(ms::sig_play_midi_starting);
    if (!is_file(path)) {
        warn(u"Can't find midi file '"_s % esc(path) % u"'."_s);
        return;
    }
    const QString soundfont = setting(u"soundfont_file"_s);

    if (mode == c->Midi_BI) {
        // This mode goes on without a soundfont after one warning; the FluidSynth modes below
        // refuse.
        if (soundfont.isEmpty())
            store_hooks::msgWarnOnce(u"vlc-sf-reqd"_s, vlc_sf_reqd_text);
        // The built-in player takes MIDI through the audio signals, so sig_play_midi_started is
        // not sent in this mode.
        send(ms::sig_play_audio_local, {path});
        send(ms::sig_play_audio_started, {path});
        return;
    }
    if (mode == c->Midi_Tim) {
        const QString synth = u"timidity"_s;
        if (!media_handlers::program_found(synth)) {
            warn(u"Timidity player, "_s % synth % u", not found."_s);
            return;
        }
        if (start_program(synth, {path}))
            send(ms::sig_play_midi_started, {QString(u"Midi: "_s % path)});
        return;
    }
    if (mode == c->Midi_FS || mode == c->Midi_FS_BI) {
        // An empty setting is no file either and ends here with the same warning.
        if (!is_file(soundfont)) {
            warn(u"Can't find soundfont file '"_s % esc(soundfont) % u"'."_s);
            return;
        }
        if (mode == c->Midi_FS_BI) {
            // Returns before there is anything to hear; playback and its announcement follow when
            // the conversion has finished.
            convert(path, soundfont);
            return;
        }
        const QString synth = u"fluidsynth"_s;
        if (!media_handlers::program_found(synth)) {
            warn(u"FluidSynth player, "_s % synth % u", not found."_s);
            return;
        }
        // The flags turn off MIDI input and the interactive shell, so the program ends after the
        // file and does not wait at a prompt.
        if (start_program(synth, {u"-ni"_s, soundfont, path}))
            send(ms::sig_play_midi_started, {QString(u"Midi: "_s % path)});
        return;
    }
    // The external MIDI player.
    if (start_configured(u"external_midi_player"_s, u"external_midi_player_options"_s, path,
                         u"No Midi Player given in config file."_s, u"Midi Player"_s))
        send(ms::sig_play_midi_started, {QString(u"Midi: "_s % path)});
}

void Midi::convert(const QString &path, const QString &soundfont)
{
    // One rendered file at a time: the last one is not played any more.
    remove_flac(m_flac_playing);
    // Forgets a conversion that has not finished; its late result will no longer match
    // m_flac_converting.
    remove_flac(m_flac_converting);
    const QString synth = u"fluidsynth"_s;
    // Looked up before the temporary file is made, so that a missing program
    // leaves nothing behind.
    if (!media_handlers::program_found(synth)) {
        warn(u"Midi to Audio conversion program, "_s % synth % u", not found."_s);
        return;
    }
    const std::optional<QString> flac = new_temporary(u"tarnwick-midi"_s, u".flac"_s);
    if (!flac)
        return;
    FB *fb = Store().fb();
    // Until m_flac_converting holds the name, the new file is known to this function alone. So
    // each way out before that deletes it: no utilities, an exception, a refused start.
    if (!fb) {
        QFile::remove(*flac);
        throw TracedError(u"The MIDI handler needs the utilities, and the Store holds none"_s);
    }
    bool started = false;
    try {
        // The last two arguments name the signal to emit at the end and the data to send with it,
        // which is how the FLAC path gets back to this handler.
        started = fb->run_external_command_binary(
            {synth, u"-ni"_s, soundfont, path, u"-F"_s, *flac},
            name(ms::sig_midi_to_audio_ext_command_finished), *flac);
    } catch (...) {
        QFile::remove(*flac);
        throw;
    }
    if (!started) {
        // Refused while a database command runs; the runner has said so.
        QFile::remove(*flac);
        return;
    }
    // Recorded after the start has succeeded; from here close() and the destructor can delete the
    // file.
    m_flac_converting = *flac;
}

void Midi::midi_to_audio_ext_command_finished(int rcode, const QVariantList &data)
{
    const QString flac = data.value(0).toString();
    // With a newer conversion already under way the names differ, and the newer one stays
    // recorded.
    if (flac == m_flac_converting)
        m_flac_converting.clear();
    if (rcode != 0) {
        // The runner has shown the failure; a half-written file is of no use.
        if (!flac.isEmpty())
            QFile::remove(flac);
        return;
    }
    // If the finished file is already the recorded one, deleting it would remove what is about to
    // be played.
    if (m_flac_playing != flac)
        remove_flac(m_flac_playing);
    // Recorded before the signals go out, so that a later stop() or close() knows which file to
    // delete.
    m_flac_playing = flac;
    send(ms::sig_play_audio_local, {flac});
    // The start announcement stops the MIDI handler itself through the wiring; that
    // stop must not delete the file that has just begun to play.
    m_announcing_flac = true;
    try {
        send(ms::sig_play_audio_started, {flac});
    } catch (...) {
        // The flag must not stay set after an exception: every later stop() would then keep its
        // file.
        m_announcing_flac = false;
        throw;
    }
    m_announcing_flac = false;
}

// ---- YouTube ----------------------------------------------------------------------

YouTube *YouTube::make(FileInfo &file_info)
{
    return make_once<YouTube>(youtube_member, [&file_info] { return new YouTube(file_info); });
}

YouTube::YouTube(FileInfo &file_info) : MediaHandler(u"YouTube"_s, file_info)
{
    register_signal(ms::sig_youtube_shown, {PayloadKind::Text});
    register_signal(ms::sig_youtube_starting, {});
    register_slot(ms::slot_stop_youtube, u"stop"_s, {}, [this](const QVariantList &) { stop(); });
    register_slot(ms::slot_show_youtube, u"show"_s, {u"yt_id"_s},
                  [this](const QVariantList &a) { show(a.value(0).toString()); });
    register_slot(ms::slot_close_youtube, u"close"_s, {},
                  [this](const QVariantList &) { close(); });
}

YouTube::~YouTube()
{
    forget(youtube_member, this);
}

void YouTube::show(const QString &video_id)
{
    // Goes out before the id is checked, so listeners hear of the request even when the id turns
    // out unusable.
    send(ms::sig_youtube_starting);
    // A video has no file. Two empty names give an empty text, which clears the description of the
    // previous medium.
    fileInfo().save_filenames(QString(), QString());
    const std::optional<QString> address = media_handlers::watch_address(video_id);
    if (!address) {
        warn(u"No usable video id: '"_s % esc(video_id) % u"'"_s);
        return;
    }
    // The announcement that follows means that the viewer was started, not that the video has
    // loaded.
    if (start_configured(u"external_youtube_viewer"_s, u"external_youtube_viewer_options"_s,
                         *address, u"No YouTube Viewer given in config file"_s,
                         u"YouTube Viewer"_s))
        send(ms::sig_youtube_shown, {QString(u"YouTube: "_s % *address)});
}

// ---- ChordPro ---------------------------------------------------------------------

ChordPro *ChordPro::make(FileInfo &file_info)
{
    return make_once<ChordPro>(chord_member, [&file_info] { return new ChordPro(file_info); });
}

ChordPro::ChordPro(FileInfo &file_info) : MediaHandler(u"ChordPro"_s, file_info)
{
    register_signal(ms::sig_chordpro_shown, {PayloadKind::Text});
    register_slot(ms::slot_show_chord, u"show"_s, {u"path"_s, u"callback"_s},
                  [this](const QVariantList &a) {
                      // Without a usable second argument the callback is empty; show() tests for
                      // that and formats the chart all the same.
                      show(a.value(0).toString(), a.value(1).value<tw_actions::ShowCallback>());
                  });
    register_slot(ms::slot_close_chord, u"close"_s, {}, [this](const QVariantList &) { close(); });
}

ChordPro::~ChordPro()
{
    forget(chord_member, this);
}

void ChordPro::show(const QString &path, const Callback &callback)
{
    if (!is_file(path)) {
        warn(u"Can't find chordpro file '"_s % esc(path) % u"'."_s);
        return;
    }
    // An empty setting is no error here, unlike with the external players: the usual command name
    // takes its place.
    QString formatter = setting(u"chordpro_program"_s);
    if (formatter.isEmpty())
        formatter = u"chordpro"_s;
    // Saved before the program is looked for, so the view names the chart even when the formatter
    // is missing.
    fileInfo().save_filenames(path, path);
    if (!media_handlers::program_found(formatter)) {
        warn(u"ChordPro command '"_s % esc(formatter) % u"' not found."_s);
        return;
    }
    const std::optional<QString> pdf = new_temporary(u"tarnwick-chordpro"_s, u".pdf"_s);
    if (!pdf)
        return;
    // From here each return deletes the PDF, and so does an exception that leaves the function.
    const RemoveOnExit remove{*pdf};

    // The chart is shown only once the formatter has finished writing it.
    tw_io::RunOptions options;
    // Puts error output into the same text as normal output, so that the failure message below can
    // quote it.
    options.child.merge_channels = true;
    // Waits for the formatter to end, unlike the players, which run on after their start.
    const tw_io::ChildResult result = tw_io::run_child(formatter, {u"-o"_s, *pdf, path}, options);
    // A program that never ran has no meaningful exit status, so this is tested before the status.
    if (!result.started) {
        warn(u"'"_s % esc(formatter) % u"' could not be started: "_s % esc(result.error));
        return;
    }
    if (result.status != 0) {
        // A chart the formatter failed on is a failure, not an empty chart.
        store_hooks::msgCritical(u"ChordPro command '"_s % esc(formatter) % u"' failed on '"_s %
                                 esc(path) % u"', exit code "_s % QString::number(result.status) %
                                 u":<br><pre>"_s % esc(QString::fromUtf8(result.out)) %
                                 u"</pre>"_s);
        return;
    }
    // The file is deleted right after the call, so the callback must have read what it needs by
    // the time it returns.
    if (callback)
        callback(*pdf);
    // Deleted here so that the file is gone before the announcement; the guard's second removal
    // then finds nothing, which does no harm.
    QFile::remove(*pdf);
    send(ms::sig_chordpro_shown, {QString(u"ChordPro: "_s % path)});
}

// ---- JJazzLab ---------------------------------------------------------------------

JJazzLab::JJazzLab(FileInfo &file_info) : MediaHandler(u"JJazzLab"_s, file_info)
{
    register_signal(ms::sig_jjazzlab_shown, {PayloadKind::Text});
    register_slot(ms::slot_show_jjazz, u"show"_s, {u"path"_s},
                  [this](const QVariantList &a) { show(a.value(0).toString()); });
    register_slot(ms::slot_close_jjazz, u"close"_s, {}, [this](const QVariantList &) { close(); });
}

// This handler has no entry in the Store to clear, unlike the other four.
JJazzLab::~JJazzLab() = default;

void JJazzLab::show(const QString &path)
{
    // One JJazzLab at a time: the song open before goes first.
    close();
    // The close above has already happened, so a wrong path also ends the song that was open. It
    // waits for the old program, so two never run side by side.
    if (!is_file(path)) {
        warn(u"Can't find jjazz file '"_s % esc(path) % u"'."_s);
        return;
    }
    fileInfo().save_filenames(path, path);
    const QString jjazzlab = u"jjazzlab"_s;
    // The command name is fixed here and not a setting, so it has to be in the PATH.
    if (!media_handlers::program_found(jjazzlab)) {
        warn(u"JJazzLab command '"_s % jjazzlab % u"' not found."_s);
        return;
    }
    // Announces the bare path, without the kind in front that the ChordPro and YouTube
    // announcements have.
    if (start_program(jjazzlab, {path}))
        send(ms::sig_jjazzlab_shown, {path});
}
