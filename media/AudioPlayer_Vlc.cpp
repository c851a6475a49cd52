#include "media/AudioPlayer_Vlc.h"

#include <QFile>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace AudioPlayer_Vlc {

namespace {

std::atomic<bool> &show_flag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

template <class Fn> bool find(void *library, const char *symbol, Fn &fn)
{
    fn = reinterpret_cast<Fn>(::dlsym(library, symbol));
    return fn != nullptr;
}

// Loads the library and finds every function, or gives null. A library without
// one of them (an older libVLC) counts as missing: half a player would fail later
// in ways the user could not tell from a missing libVLC.
Api *load()
{
    void *library = ::dlopen(library_name().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static Api api;
    const bool all = find(library, "libvlc_new", api.new_instance) &&
                     find(library, "libvlc_log_set", api.log_set) &&
                     find(library, "libvlc_errmsg", api.errmsg) &&
                     find(library, "libvlc_media_player_new", api.player_new) &&
                     find(library, "libvlc_media_player_release", api.player_release) &&
                     find(library, "libvlc_media_player_event_manager", api.player_event_manager) &&
                     find(library, "libvlc_event_attach", api.event_attach) &&
                     find(library, "libvlc_event_detach", api.event_detach) &&
                     find(library, "libvlc_media_new_path", api.media_new_path) &&
                     find(library, "libvlc_media_add_option_flag", api.media_add_option_flag) &&
                     find(library, "libvlc_media_release", api.media_release) &&
                     find(library, "libvlc_media_player_set_media", api.set_media) &&
                     find(library, "libvlc_media_player_play", api.play) &&
                     find(library, "libvlc_media_player_pause", api.pause) &&
                     find(library, "libvlc_media_player_stop", api.stop) &&
                     find(library, "libvlc_media_player_is_playing", api.is_playing) &&
                     find(library, "libvlc_media_player_get_state", api.get_state) &&
                     find(library, "libvlc_media_player_get_length", api.get_length) &&
                     find(library, "libvlc_media_player_get_time", api.get_time) &&
                     find(library, "libvlc_media_player_set_time", api.set_time) &&
                     find(library, "libvlc_audio_set_volume", api.set_volume);
    if (!all) {
        ::dlclose(library);
        return nullptr;
    }
    return &api;
}

// libVLC calls this on its own threads for every message of every level.
void vlc_message(void *, int, const libvlc_log_t *, const char *format, va_list args)
{
    if (!show_flag().load())
        return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    std::fprintf(stderr, "vlc: %s\n", line);
}

// libfluidsynth's levels and its log function, as its public header declares them
// (the development package is not needed for five numbers and one signature).
constexpr int fluid_levels = 5; // panic, error, warning, information, debug
using FluidLogFn = void (*)(int level, const char *message, void *data);
using FluidSetLogFn = FluidLogFn (*)(int level, FluidLogFn fn, void *data);

struct FluidDefaults {
    FluidLogFn fn[fluid_levels] = {};
    void *data[fluid_levels] = {};
};

FluidDefaults &fluid_defaults()
{
    static FluidDefaults defaults;
    return defaults;
}

// Hands a message on to libfluidsynth's own printer under "-D"; drops it otherwise.
void fluid_message(int level, const char *message, void *)
{
    if (!show_flag().load() || level < 0 || level >= fluid_levels)
        return;
    const FluidDefaults &defaults = fluid_defaults();
    if (defaults.fn[level])
        defaults.fn[level](level, message, defaults.data[level]);
}

// VLC's MIDI plugin loads libfluidsynth when it first plays a MIDI file. Loading it
// here first (and never unloading it) gives the plugin the same library, whose log
// functions are then ours before it says anything.
void quiet_fluidsynth()
{
    void *library = ::dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_GLOBAL);
    if (!library)
        return;
    FluidSetLogFn set_log = nullptr;
    if (!find(library, "fluid_set_log_function", set_log))
        return;
    FluidDefaults &defaults = fluid_defaults();
    for (int level = 0; level < fluid_levels; ++level) {
        // The function's data argument cannot be read back; its default printer
        // takes none.
        defaults.fn[level] = set_log(level, fluid_message, nullptr);
        defaults.data[level] = nullptr;
    }
}

} // namespace

QByteArray library_name()
{
    const char *named = std::getenv(library_variable);
    return named && *named ? QByteArray(named) : QByteArray(default_library);
}

const Api *api()
{
    static const Api *const loaded = load();
    return loaded;
}

bool VlcImport_OK()
{
    return api() != nullptr;
}

void set_show_messages(bool show)
{
    show_flag().store(show);
}

bool show_messages()
{
    return show_flag().load();
}

libvlc_instance_t *instance()
{
    static std::mutex mutex;
    static libvlc_instance_t *made = nullptr;
    const std::lock_guard lock(mutex);
    const Api *vlc = api();
    if (made || !vlc)
        return made;
    quiet_fluidsynth();
    made = vlc->new_instance(0, nullptr);
    if (made)
        vlc->log_set(made, vlc_message, nullptr);
    return made;
}

QByteArray media_soundfont_option(const QString &soundfont)
{
    return ":soundfont=" + QFile::encodeName(soundfont);
}

} // namespace AudioPlayer_Vlc
