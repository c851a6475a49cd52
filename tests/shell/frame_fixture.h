#pragma once

// The application's frame as the start-up registers and wires it, on a bus of its
// own (the Store's "sigman" while the frame lives):
//   1. the set list and the five real media handlers, then the PDF
//      handler, in the start-up's order;
//   2. the start-up's own slot slot_preparing_to_exit (counted here);
//   3. the main window Build_UI, whose widgets register their names as built;
//   4. the key filter's three signals;
//   5. the holder of the application-wide signals;
//   6. the action slots;
//   7. the wiring table (unless asked to stop before it).
// The objects go in reverse order when the frame goes.

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_services.h"
#include "media/media_signals.h"
#include "media/tw_media.h"
#include "media/tw_media_handlers.h"
#include "media/tw_media_pdf.h"
#include "search/tw_actions.h"
#include "search/tw_setlist.h"
#include "shell/shell_signals.h"
#include "shell/tw_connections.h"
#include "shell/tw_main_tabbar.h"
#include "shell/tw_main_window.h"
#include "tests/support/first_start.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tw_test {

// The process's services over a first start's configuration, read as the start-up
// reads it, so that the window finds its settings.
inline void start_frame_services(Services &services, const QString &root)
{
    const QString confdir = root + QStringLiteral("/conf");
    const QString datadir = root + QStringLiteral("/data");
    make_first_start(confdir, datadir);
    services.start(confdir, datadir);
    services.conf().get_config();
    services.conf().set_class_variables();
}

class Frame {
public:
    enum class Until { Registered, Wired };

    // `prepare` sees the new bus before anything is registered on it.
    explicit Frame(Services &services, Until until = Until::Wired,
                   const std::function<void(SigMan &)> &prepare = {})
        : m_services(services)
    {
        Store().set_service(QStringLiteral("sigman"), m_bus.get());
        if (prepare)
            prepare(*m_bus);
        m_setlist = std::make_unique<SetList>();
        m_audio.reset(Audio::make(m_file_info));
        m_jjazz = std::make_unique<JJazzLab>(m_file_info);
        m_chord.reset(ChordPro::make(m_file_info));
        m_youtube.reset(YouTube::make(m_file_info));
        m_midi.reset(Midi::make(m_file_info));
        m_pdf = std::make_unique<PDF>(m_file_info);
        m_bus->register_slot(
            QString::fromUtf16(shell_signals::slot_preparing_to_exit),
            BusSlot::of(QStringLiteral("slot_preparing_to_exit"), [this] { ++preparing_to_exit; }));
        m_window = std::make_unique<Build_UI>();
        for (const char16_t *signal :
             {media_signals::sig_toggle_fullscreen, media_signals::sig_do_fullscreen,
              media_signals::sig_exit_fullscreen})
            m_bus->register_signal(QString::fromUtf16(signal), PayloadKinds{});
        m_holder.reset(RegisterNonClassSignals::make());
        tw_actions::register_action_slots();
        if (until == Until::Wired)
            MakeConnections{*m_bus};
    }
    ~Frame()
    {
        m_window.reset();
        m_holder.reset();
        m_setlist.reset();
        m_pdf.reset();
        m_midi.reset();
        m_youtube.reset();
        m_chord.reset();
        m_jjazz.reset();
        m_audio.reset();
        Store().set_service(QStringLiteral("sigman"), &m_services.sigman());
    }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    SigMan &bus() const { return *m_bus; }
    Build_UI &window() const { return *m_window; }
    TW_Main_TabBar &tab_bar() const { return *m_window->library()->mainTabBar(); }
    RegisterNonClassSignals *holder() const { return m_holder.get(); }
    Audio &audio() const { return *m_audio; }
    JJazzLab &jjazz() const { return *m_jjazz; }
    ChordPro &chord() const { return *m_chord; }
    YouTube &youtube() const { return *m_youtube; }
    Midi &midi() const { return *m_midi; }
    SetList &setlist() const { return *m_setlist; }
    FileInfo &file_info() { return m_file_info; }

    void emit_signal(const char16_t *signal, const QVariantList &args = {}) const
    {
        m_bus->emit_signal(QString::fromUtf16(signal), args);
    }

    int preparing_to_exit = 0;

private:
    Services &m_services;
    std::unique_ptr<SigMan> m_bus = std::make_unique<SigMan>();
    std::unique_ptr<SetList> m_setlist;
    FileInfo m_file_info;
    std::unique_ptr<Audio> m_audio;
    std::unique_ptr<JJazzLab> m_jjazz;
    std::unique_ptr<ChordPro> m_chord;
    std::unique_ptr<YouTube> m_youtube;
    std::unique_ptr<Midi> m_midi;
    std::unique_ptr<PDF> m_pdf;
    std::unique_ptr<Build_UI> m_window;
    std::unique_ptr<RegisterNonClassSignals> m_holder;
};

// The Store's tab operations as the start-up binds them (emissions on the Store's
// bus), while an object of this class lives.
class TabHooks {
public:
    TabHooks()
    {
        const auto emit_bus = [](const char16_t *name, const QVariantList &args) {
            if (SigMan *bus = Store().sigman())
                bus->emit_signal(QString::fromUtf16(name), args);
        };
        store_hooks::set_select_tab(
            [emit_bus](int tab) { emit_bus(shell_signals::sig_select_tab, {QVariant(tab)}); });
        store_hooks::set_tab_visible([emit_bus](int tab, bool visible) {
            emit_bus(shell_signals::sig_set_tab_visibility,
                     {QVariant(tab), QVariant(visible ? 1 : 0)});
        });
        store_hooks::set_toggle_tab_visible([emit_bus](int tab) {
            emit_bus(shell_signals::sig_toggle_tab_visibility, {QVariant(tab)});
        });
    }
    ~TabHooks()
    {
        store_hooks::set_select_tab({});
        store_hooks::set_tab_visible({});
        store_hooks::set_toggle_tab_visible({});
    }
    TabHooks(const TabHooks &) = delete;
    TabHooks &operator=(const TabHooks &) = delete;
};

} // namespace tw_test
