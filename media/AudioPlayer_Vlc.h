#pragma once

// libVLC, loaded when the program runs rather than linked, so that a machine without
// it still runs the application (with an empty built-in player and the external
// players). Only the types come from libVLC's headers; every function is looked up
// in the library the first time anything here is asked for.
//
// The process keeps one libVLC instance, made on first use and never released:
// after an instance that has played is released, TagLib's FileRef and a second
// instance crash. A SoundFont is therefore given per media (media_soundfont_option)
// and not by making an instance with "--soundfont=".
//
// libVLC's messages, and those of libfluidsynth (which VLC's MIDI plugin loads into
// this process), go through callbacks of ours that drop them unless the program runs
// with "-D". The process's descriptors 1 and 2 stay as they are, so a fatal message
// printed while a file plays is still seen.

#include <vlc/vlc.h>

#include <QByteArray>
#include <QString>

namespace AudioPlayer_Vlc {

// The environment variable that names the library to load in place of
// "libvlc.so.5" (a test names a missing one to see the program without libVLC).
inline constexpr char library_variable[] = "TARNWICK_LIBVLC";
inline constexpr char default_library[] = "libvlc.so.5";

// The functions the player uses, found in the loaded library.
struct Api {
    decltype(&libvlc_new) new_instance = nullptr;
    decltype(&libvlc_log_set) log_set = nullptr;
    decltype(&libvlc_errmsg) errmsg = nullptr;
    decltype(&libvlc_media_player_new) player_new = nullptr;
    decltype(&libvlc_media_player_release) player_release = nullptr;
    decltype(&libvlc_media_player_event_manager) player_event_manager = nullptr;
    decltype(&libvlc_event_attach) event_attach = nullptr;
    decltype(&libvlc_event_detach) event_detach = nullptr;
    decltype(&libvlc_media_new_path) media_new_path = nullptr;
    decltype(&libvlc_media_add_option_flag) media_add_option_flag = nullptr;
    decltype(&libvlc_media_release) media_release = nullptr;
    decltype(&libvlc_media_player_set_media) set_media = nullptr;
    decltype(&libvlc_media_player_play) play = nullptr;
    decltype(&libvlc_media_player_pause) pause = nullptr;
    decltype(&libvlc_media_player_stop) stop = nullptr;
    decltype(&libvlc_media_player_is_playing) is_playing = nullptr;
    decltype(&libvlc_media_player_get_state) get_state = nullptr;
    decltype(&libvlc_media_player_get_length) get_length = nullptr;
    decltype(&libvlc_media_player_get_time) get_time = nullptr;
    decltype(&libvlc_media_player_set_time) set_time = nullptr;
    decltype(&libvlc_audio_set_volume) set_volume = nullptr;
};

// The library's functions, or null when the library or one of the functions is
// missing. Found once per process; the library is never unloaded.
const Api *api();

// Whether libVLC could be loaded: the availability the player tests at
// construction.
bool VlcImport_OK();

// The library name that was (or will be) loaded.
QByteArray library_name();

// Whether libVLC's and libfluidsynth's messages are shown ("-D") or dropped. The
// callbacks read it at each message, so it may change at any time.
void set_show_messages(bool show);
bool show_messages();

// The process's one instance, made with no options the first time it is asked for,
// with the message callbacks in place; null when libVLC is missing or the instance
// could not be made (asked again at each call until one is made).
libvlc_instance_t *instance();

// The media option that makes VLC's MIDI plugin use this SoundFont for this media
// alone, overriding the instance's setting.
QByteArray media_soundfont_option(const QString &soundfont);

} // namespace AudioPlayer_Vlc
