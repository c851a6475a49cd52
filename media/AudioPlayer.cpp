/*
 * Plays one file at a time through libVLC and keeps the widget's controls in step with it.
 * Construction registers the bus names, then loads libVLC, then builds the controls; m_ok stays
 * false when loading fails, and the playback methods return early on it. A play request hands a
 * new media to the media player and starts a timer that refreshes the position display. The end of
 * a file is reported on a libVLC thread and queued to the GUI thread, where a generation count
 * shows whether it still belongs to the current play.
 */
#include "media/AudioPlayer.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_message_box_ui.h"
#include "core/tw_style.h"
#include "media/AudioPlayer_Vlc.h"
#include "media/media_signals.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace vlc = AudioPlayer_Vlc;

namespace {

// No length is passed, so the text must end with a zero character.
QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The buttons are registered under this group and recoloured by it, so both calls must use the
// same name.
const QString icon_group = u"aud"_s;
constexpr QSize icon_size(32, 32);
const QString idle_time_text = u"00:00 / 00:00"_s;

const QString no_vlc_text =
    u"Tarnwick requires the installation of <i>vlc</i> application to use the built-in "
    "audio and midi player. Please install <i>vlc</i> or install other audio and midi "
    "players and indicate such in the configuration window. This only applies to the "
    "Windows and MacOS platforms. The <i>vlc</i> player is included in the bundled "
    "distribution for the Linux platform. Continuing without built-in audio. This message "
    "will not be repeated."_s;

// The player's volume lives in the program's settings file, beside the window's
// keys and the show-once flags.
QSettings settings_file()
{
    return QSettings(myMessageOnce::settings_file(), QSettings::IniFormat);
}

QString soundfont_setting()
{
    const Config *conf = Store().conf();
    return conf ? conf->val_text(u"soundfont_file"_s) : QString();
}

// The record test must come first, since record() is dereferenced; without an options record the
// answer is false.
bool debug_option()
{
    const Value options = Store().get(u"Options"_s);
    return options.is_record() && options.record()->entry(u"debug"_s).truth();
}

// Without the constants the list is empty, and the play slot then refuses every file as
// unsupported.
QStringList audio_file_types()
{
    const Const *constants = Store().constants();
    return constants ? constants->audioFileTypes : QStringList();
}

// The last extension with its dot, as written: "" for a name without one.
QString last_extension(const QString &path)
{
    // The folders are cut off first, so a dot in a folder name does not count: "/a.b/tune" gives
    // "", "/a/x.y.MP3" gives ".MP3".
    const QString file = QFileInfo(path).fileName();
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot < 0 ? QString() : file.mid(dot);
}

} // namespace

QString format_time(qint64 milliseconds)
{
    // The rest of a second is dropped: 65999 ms is 65 seconds and reads "01:05", while 6000000 ms
    // reads "100:00".
    const qint64 seconds = milliseconds / 1000;
    return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString AudioPlayer::volume_key()
{
    return u"Audio-volume"_s;
}

AudioPlayer::AudioPlayer(QWidget *parent) : QWidget(parent)
{
    // The names come first, so that the wiring finds them without libVLC too.
    register_bus_names();
    vlc::set_show_messages(debug_option());

    if (!vlc::VlcImport_OK()) {
        store_hooks::msgWarnOnce(u"audio-state"_s, no_vlc_text);
        m_ok = false;
        // Returning here leaves the control pointers null, which is what slot_play_audio_local
        // tests first.
        return;
    }
    // So that the warning comes again if libVLC goes missing later.
    store_hooks::msgOnceReset(u"audio-state"_s);
    m_ok = init_vlc();
    if (!m_ok)
        return;
    build_controls();
}

// The media player must go before the members do, because its callback holds this object's
// address. A reset that is still queued is dropped by Qt together with its receiver.
AudioPlayer::~AudioPlayer()
{
    release_player();
}

void AudioPlayer::register_bus_names()
{
    SigMan *bus = Store().sigman();
    if (!bus)
        throw TracedError(u"The audio player needs the bus, and the Store holds none"_s);
    namespace ms = media_signals;
    bus->register_signal(name(ms::sig_play_audio_local_stopped), {PayloadKind::Object});
    bus->register_signal(name(ms::sig_play_audio_local_buffer), {PayloadKind::Object});
    bus->register_signal(name(ms::sig_play_audio_local_started), PayloadKinds{});
    bus->register_slot(
        name(ms::slot_play_audio_local),
        BusSlot::of(u"slot_play_audio_local"_s, {u"path"_s}, [this](const QVariantList &args) {
            slot_play_audio_local(args.value(0).toString());
        }));
    // The name is taken on the bus, but a request with a buffer has no effect.
    bus->register_slot(
        name(ms::slot_play_audio_local_buffer),
        BusSlot::of(u"slot_play_audio_local_buffer"_s, {u"buffer"_s}, [](const QVariantList &) {}));
    bus->register_slot(
        name(ms::slot_stop_audio_local),
        BusSlot::of(u"slot_stop_audio_local"_s, [this] { slot_stop_audio_local(); }));
    bus->register_slot(
        name(ms::slot_audio_appearance),
        BusSlot::of(u"audio_appearance"_s, {u"appearance"_s}, [this](const QVariantList &args) {
            audio_appearance(args.value(0).toString());
        }));
}

// The instance is the process's one; what this player makes is its media player,
// which it keeps for its life. A SoundFont goes with each media, so a change of the
// setting needs no new instance.
bool AudioPlayer::init_vlc()
{
    release_player();
    const vlc::Api *api = vlc::api();
    if (!api)
        return false;
    m_volume = settings_file().value(volume_key(), default_volume).toInt();
    // The settings file can hold any number, so it is brought into the volume slider's range: 250
    // becomes 100 and -3 becomes 0. Text that is not a number has already become 0 in toInt; only
    // a missing key gives the default.
    m_volume = std::clamp(m_volume, 0, 100);
    m_soundfont = soundfont_setting();
    m_instance = vlc::instance();
    // Without an instance m_mediaplayer stays null, so both failures end in the one warning below.
    if (m_instance)
        m_mediaplayer = api->player_new(m_instance);
    if (!m_mediaplayer) {
        store_hooks::msgWarn(u"ERROR: Unable to load vlc library, built-in player disabled."_s);
        return false;
    }
    api->set_volume(m_mediaplayer, m_volume);
    // The object itself is the callback's data, which on_end_reached casts back. Detaching must
    // name the same event, function and data, or libVLC does not find the registration.
    api->event_attach(api->player_event_manager(m_mediaplayer), libvlc_MediaPlayerEndReached,
                      &AudioPlayer::on_end_reached, this);
    return true;
}

void AudioPlayer::release_player()
{
    // Without the API init_vlc cannot have made a player, so there is nothing to release.
    const vlc::Api *api = vlc::api();
    if (!api)
        return;
    if (m_mediaplayer) {
        // Stopping joins the input, so no end-of-media callback runs after this.
        api->stop(m_mediaplayer);
        api->event_detach(api->player_event_manager(m_mediaplayer), libvlc_MediaPlayerEndReached,
                          &AudioPlayer::on_end_reached, this);
        api->player_release(m_mediaplayer);
        m_mediaplayer = nullptr;
    }
    // The media player keeps its own reference to the media; this drops the one that
    // slot_play_audio_local stored.
    if (m_media) {
        api->media_release(m_media);
        m_media = nullptr;
    }
    ++m_generation;
}

void AudioPlayer::build_controls()
{
    FB *fb = Store().fb();
    const auto make_button = [this, fb](const QString &icon, void (AudioPlayer::*pressed)()) {
        auto *button = new QPushButton(this);
        if (fb)
            fb->registerSvgIcon(button, icon, icon_size, icon_group);
        connect(button, &QPushButton::clicked, this, pressed);
        return button;
    };
    m_play_button =
        make_button(u":NIcons/media-playback-start.svg"_s, &AudioPlayer::play_button_clicked);
    m_pause_button =
        make_button(u":NIcons/media-playback-pause.svg"_s, &AudioPlayer::pause_button_clicked);
    m_pause_button->hide();
    m_stop_button =
        make_button(u":NIcons/media-playback-stop.svg"_s, &AudioPlayer::stop_button_clicked);
    m_rewind_button = make_button(u":NIcons/media-seek-backward.svg"_s, &AudioPlayer::rewind);
    m_forward_button = make_button(u":NIcons/media-seek-forward.svg"_s, &AudioPlayer::forward);

    m_position_slider = new QSlider(Qt::Horizontal, this);
    // The position is counted in thousandths of the file's length, so the range never changes with
    // the file; set_position and update_ui convert.
    m_position_slider->setRange(0, 1000);
    m_position_label = new QLabel(idle_time_text, this);
    m_volume_slider = new QSlider(Qt::Horizontal, this);
    m_volume_slider->setRange(0, 100);
    // Set before valueChanged is connected, so the starting value does not call set_volume.
    m_volume_slider->setValue(m_volume);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {m_play_button, m_pause_button, m_stop_button, m_rewind_button, m_forward_button})
        buttons->addWidget(button);
    auto *position = new QHBoxLayout;
    position->addWidget(m_position_slider);
    position->addWidget(m_position_label);
    auto *volume = new QHBoxLayout;
    volume->addWidget(new QLabel(u"Volume:"_s, this));
    volume->addWidget(m_volume_slider);
    auto *rows = new QVBoxLayout(this);
    rows->addLayout(buttons);
    rows->addLayout(position);
    rows->addLayout(volume);

    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_volume_slider, &QSlider::valueChanged, this, &AudioPlayer::set_volume);
    // sliderMoved comes from the user's dragging; valueChanged would also fire for positions set
    // by the program and turn them into seeks.
    connect(m_position_slider, &QSlider::sliderMoved, this, [this] { set_position(); });
    connect(m_timer, &QTimer::timeout, this, &AudioPlayer::update_ui);
}

// A media player exists only if init_vlc had the API, so testing the pointer covers the use of
// api() too. The three methods below rely on the same rule.
bool AudioPlayer::playing() const
{
    return m_mediaplayer && vlc::api()->is_playing(m_mediaplayer);
}

libvlc_state_t AudioPlayer::vlc_state() const
{
    return m_mediaplayer ? vlc::api()->get_state(m_mediaplayer) : libvlc_NothingSpecial;
}

// Without a player the answer is -1, the value libVLC itself gives when there is no media.
qint64 AudioPlayer::current_time() const
{
    return m_mediaplayer ? vlc::api()->get_time(m_mediaplayer) : -1;
}

qint64 AudioPlayer::length() const
{
    return m_mediaplayer ? vlc::api()->get_length(m_mediaplayer) : -1;
}

void AudioPlayer::slot_play_audio_local(const QString &path)
{
    if (!m_play_button)
        return;
    // Read again at each request, so a changed setting takes effect with the next file.
    const QString soundfont = soundfont_setting();
    if (soundfont != m_soundfont) {
        // The MIDI handler's warning about a missing SoundFont may come again.
        if (soundfont.isEmpty())
            store_hooks::msgOnceReset(u"vlc-sf-reqd"_s);
        m_soundfont = soundfont;
    }
    if (!m_ok)
        return;
    m_audio_enabled = true;
    updateAudioAppearance();
    m_pause_button->show();
    m_play_button->hide();

    const QString extension = last_extension(path);
    if (!audio_file_types().contains(extension.toLower())) {
        store_hooks::msgWarn(u"The extension '"_s % extension % u"' of audio file '"_s % path %
                             u"' not supported for audio playback."_s);
        return;
    }
    const vlc::Api *api = vlc::api();
    // The encoded path is a temporary that lives until the call returns, so the pointer must not
    // be kept beyond it.
    libvlc_media_t *media = api->media_new_path(m_instance, QFile::encodeName(path).constData());
    if (!media)
        return;
    // The SoundFont of the setting, for this media alone (a MIDI file needs it; any
    // other kind ignores it).
    if (!m_soundfont.isEmpty() && QFileInfo(m_soundfont).isFile())
        api->media_add_option_flag(media, vlc::media_soundfont_option(m_soundfont).constData(),
                                   libvlc_media_option_trusted);
    // Setting the media ends the input that played before (a file that plays is
    // replaced at once), so an end it reached was queued before the count moves on.
    api->set_media(m_mediaplayer, media);
    // The old media is released only after the player has switched to the new one. The new
    // reference stays in m_media because reset_ui_after_end sets the same media again.
    if (m_media)
        api->media_release(m_media);
    m_media = media;
    ++m_generation;
    play_audio();
}

void AudioPlayer::play_audio()
{
    // libVLC returns 0 when playback could be started; otherwise the display timer is not started.
    if (vlc::api()->play(m_mediaplayer) == 0)
        m_timer->start();
}

void AudioPlayer::play_button_clicked()
{
    // After the stop button m_audio_enabled is still true, so Play starts the same file again.
    // After the bus stop it is false, and Play does nothing until a new request arrives.
    if (!m_ok || !m_audio_enabled)
        return;
    m_pause_button->show();
    m_play_button->hide();
    play_audio();
}

void AudioPlayer::pause_button_clicked()
{
    if (!m_ok)
        return;
    m_pause_button->hide();
    m_play_button->show();
    // The timer is left running: update_ui returns while nothing plays, so the display keeps the
    // paused position.
    vlc::api()->pause(m_mediaplayer);
}

void AudioPlayer::stop_button_clicked()
{
    if (!m_ok)
        return;
    stop_playback();
}

// Shared by the stop button and the bus stop; the media stays set, so it can be played again.
// Callers check m_ok first, since the controls and the player are used here untested.
void AudioPlayer::stop_playback()
{
    m_pause_button->hide();
    m_play_button->show();
    vlc::api()->stop(m_mediaplayer);
    // A queued end of the file just stopped must not reset what plays next.
    ++m_generation;
    m_timer->stop();
    show_idle_position();
}

void AudioPlayer::rewind()
{
    if (!m_ok)
        return;
    const vlc::Api *api = vlc::api();
    // Five seconds back but not before the start: from 3000 ms the target is 0, not -2000.
    api->set_time(m_mediaplayer, std::max<libvlc_time_t>(api->get_time(m_mediaplayer) - 5000, 0));
}

void AudioPlayer::forward()
{
    if (!m_ok)
        return;
    const vlc::Api *api = vlc::api();
    api->set_time(m_mediaplayer, api->get_time(m_mediaplayer) + 5000);
}

void AudioPlayer::set_position()
{
    if (!m_ok)
        return;
    const vlc::Api *api = vlc::api();
    const libvlc_time_t total = api->get_length(m_mediaplayer);
    // An unknown length is not positive and allows no seek. The division by 1000.0 keeps the
    // fraction: slider 250 in a file of 200000 ms seeks to 50000 ms.
    if (total > 0)
        api->set_time(m_mediaplayer,
                      static_cast<libvlc_time_t>(m_position_slider->value() / 1000.0 * total));
}

void AudioPlayer::set_volume(int volume)
{
    // Only remembered here; slot_stop_audio_local is what writes it to the settings file.
    m_volume = volume;
    if (m_ok)
        vlc::api()->set_volume(m_mediaplayer, volume);
}

void AudioPlayer::update_ui()
{
    if (!m_ok || !playing())
        return;
    const qint64 total = length();
    const qint64 now = current_time();
    // Leaves before the division below when the length is zero or not yet known.
    if (total <= 0)
        return;
    {
        const QSignalBlocker blocker(m_position_slider);
        // Computed in floating point, since an integer quotient would be 0 until the very end:
        // 30000 of 120000 ms gives 250.
        m_position_slider->setValue(static_cast<int>(static_cast<double>(now) / total * 1000));
    }
    m_position_label->setText(format_time(now) % u" / "_s % format_time(total));
}

void AudioPlayer::show_idle_position()
{
    m_position_slider->setValue(0);
    m_position_label->setText(idle_time_text);
}

void AudioPlayer::slot_stop_audio_local()
{
    if (!m_ok)
        return;
    stop_playback();
    if (SigMan *bus = Store().sigman())
        bus->emit_signal(name(media_signals::sig_play_audio_local_stopped), {QString()});
    // Cleared before the appearance is updated, because that flag picks the disabled colour for
    // the icons.
    m_audio_enabled = false;
    updateAudioAppearance();
    settings_file().setValue(volume_key(), m_volume);
}

void AudioPlayer::on_end_reached(const libvlc_event_t *, void *data)
{
    // On a libVLC thread: nothing here but the hand-over to the GUI thread, with the
    // play this end belongs to.
    auto *player = static_cast<AudioPlayer *>(data);
    // Read now and not in the queued call, where it would always equal the current count. The
    // count is atomic because this thread reads what the GUI thread changes.
    const quint64 generation = player->m_generation.load();
    QMetaObject::invokeMethod(
        player, [player, generation] { player->reset_ui_after_end(generation); },
        Qt::QueuedConnection);
}

// Runs on the GUI thread. If an end was tagged 4 and a new file has since raised the count to 5,
// the call returns without touching the player.
void AudioPlayer::reset_ui_after_end(quint64 generation)
{
    // An end that belongs to a file played before the current one: the player has
    // moved on, and a reset now would stop the file that plays.
    if (!m_ok || generation != m_generation.load())
        return;
    const vlc::Api *api = vlc::api();
    api->stop(m_mediaplayer);
    // The ended input is gone; setting the media again lets Play start it afresh.
    api->set_media(m_mediaplayer, m_media);
    // A second end queued for the same play is now out of date, so media_ended is not emitted
    // twice for it.
    ++m_generation;
    m_timer->stop();
    show_idle_position();
    m_play_button->show();
    m_pause_button->hide();
    // Emitted last, so a receiver finds the player already reset and can request the next file
    // directly from its handler.
    emit media_ended();
}

void AudioPlayer::audio_appearance(const QString &theme)
{
    if (!m_ok)
        return;
    // Kept because later changes between enabled and disabled need the theme again to look up the
    // colour.
    m_appearance = theme;
    updateAudioAppearance();
}

void AudioPlayer::updateAudioAppearance()
{
    // Before the first theme name the icons are not drawn at all.
    if (!m_ok || m_appearance.isEmpty())
        return;
    const QString color = tw_style::getOneStyle(
        m_appearance, m_audio_enabled ? u"qwidget_text"_s : u"qwidget_text_dis"_s);
    if (FB *fb = Store().fb())
        fb->updateSvgIcons(color, icon_group);
}
