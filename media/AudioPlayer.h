#pragma once

// The built-in audio player: one audio or MIDI file at a time through libVLC, with
// five transport buttons, a position slider with the elapsed and total time, and a
// volume slider. Everything else reaches it over the bus: play requests from the
// media handlers, stop requests whenever another player starts (and at exit), and
// the theme name whenever a theme is applied. Its only announcement is the empty
// status text its stop slot sends.
//
// Without libVLC (or without an instance) it stays an empty widget for the whole
// run and ignores every request.

#include <vlc/vlc.h>

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

// The time text of the position display: minutes and seconds, each at least two
// digits; no hours field, so 100 minutes or more show all their digits.
QString format_time(qint64 milliseconds);

class AudioPlayer : public QWidget {
    Q_OBJECT

public:
    explicit AudioPlayer(QWidget *parent = nullptr);
    ~AudioPlayer() override;
    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

    // The bus slots, callable directly as well.
    void slot_play_audio_local(const QString &path);
    void slot_stop_audio_local();
    void audio_appearance(const QString &theme);
    void updateAudioAppearance();

    // The buttons' and sliders' work.
    void play_button_clicked();
    void pause_button_clicked();
    void stop_button_clicked();
    void rewind();
    void forward();
    void set_position();
    void set_volume(int volume);
    void update_ui();

    // What the player is doing, as libVLC reports it.
    bool ok() const { return m_ok; }
    bool audio_enabled() const { return m_audio_enabled; }
    int volume() const { return m_volume; }
    QString soundfont() const { return m_soundfont; }
    QString appearance() const { return m_appearance; }
    bool playing() const;
    libvlc_state_t vlc_state() const;
    qint64 current_time() const;
    qint64 length() const;

    // The controls; null in an empty player.
    QPushButton *play_button() const { return m_play_button; }
    QPushButton *pause_button() const { return m_pause_button; }
    QPushButton *stop_button() const { return m_stop_button; }
    QPushButton *rewind_button() const { return m_rewind_button; }
    QPushButton *forward_button() const { return m_forward_button; }
    QSlider *position_slider() const { return m_position_slider; }
    QSlider *volume_slider() const { return m_volume_slider; }
    QLabel *position_label() const { return m_position_label; }
    QTimer *timer() const { return m_timer; }

    // The settings-file key of the volume, and the volume without it.
    static QString volume_key();
    static constexpr int default_volume = 75;

signals:
    // The end of a file has reset the player (once per end reached).
    void media_ended();

private:
    void register_bus_names();
    bool init_vlc();
    void release_player();
    void build_controls();
    void play_audio();
    void show_idle_position();
    // Pause hidden, Play shown, libVLC stopped, the display at zero: what both stops do.
    void stop_playback();
    // Queued onto the GUI thread by the end-of-media callback, tagged with the
    // generation of the play that was running when the end was reached.
    void reset_ui_after_end(quint64 generation);
    static void on_end_reached(const libvlc_event_t *event, void *data);

    bool m_ok = false;
    bool m_audio_enabled = false;
    int m_volume = default_volume;
    QString m_soundfont;
    QString m_appearance;

    libvlc_instance_t *m_instance = nullptr;
    libvlc_media_player_t *m_mediaplayer = nullptr;
    libvlc_media_t *m_media = nullptr;
    // Bumped on the GUI thread after every stop or change of media, when libVLC has
    // ended the input whose end an earlier callback may have queued.
    std::atomic<quint64> m_generation{0};

    QTimer *m_timer = nullptr;
    QPushButton *m_play_button = nullptr;
    QPushButton *m_pause_button = nullptr;
    QPushButton *m_stop_button = nullptr;
    QPushButton *m_rewind_button = nullptr;
    QPushButton *m_forward_button = nullptr;
    QSlider *m_position_slider = nullptr;
    QSlider *m_volume_slider = nullptr;
    QLabel *m_position_label = nullptr;
};
