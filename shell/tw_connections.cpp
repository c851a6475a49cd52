/*
 * Declares the application-wide signals to the signal bus and connects signals to slots, both from
 * static tables of names. RegisterNonClassSignals::make() constructs a single holder that owns the
 * signal objects, registers each with the bus under its catalogue name, and leaves the holder in
 * the Store for instance() to find. MakeConnections walks its own table and connects each pair by
 * name. The bus must be in the Store before make() is called, whereas MakeConnections is handed
 * the bus directly. Adding a signal or a connection is a matter of adding a row, not of changing
 * the loops.
 */
#include "shell/tw_connections.h"

#include "core/Store.h"
#include "core/core_signals.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "media/media_signals.h"
#include "search/search_signals.h"
#include "shell/shell_signals.h"

using namespace Qt::StringLiterals;

namespace {

namespace cs = core_signals;
namespace ms = media_signals;
namespace ss = search_signals;
namespace hs = shell_signals;

// These stand for the payload kinds in the catalogue's rows, listed in argument order. {O, T, I}
// on ms::sig_load_pdf means an object, then a text, then an integer; {} on cs::sig_clear_results
// means that the signal carries nothing.
constexpr PayloadKind T = PayloadKind::Text;
constexpr PayloadKind I = PayloadKind::Integer;
constexpr PayloadKind O = PayloadKind::Object;

// The Store key shared by instance(), make() and the destructor. All three have to use the same
// one, or make() would not find an existing holder and the destructor would not clear it.
const QString holder_member = u"_sigs"_s;

} // namespace

// ---- RegisterNonClassSignals ----------------------------------------------------

const std::vector<RegisterNonClassSignals::Signal> &RegisterNonClassSignals::catalogue()
{
    // Built on the first call and kept for the life of the process, so references to it stay
    // valid. A row's position matters only inside the constructor, which gives row i the signal
    // object at index i. The kinds must fit what the emitters send and the slots take:
    // ss::sig_showFt is declared with three texts, ss::sig_showFs with two, and ss::sig_showFi
    // with a text and an object. This is not the full list of signals in use, as the connection
    // table also names others, such as hs::sig_menu_action.
    static const std::vector<Signal> signals_in_order = {
        {cs::sig_search_results, {T}},
        {ss::sig_music_table_data, {O}},
        {ss::sig_music_files_table_data, {O}},
        {ss::sig_audio_table_data, {O}},
        {ss::sig_midi_table_data, {O}},
        {ss::sig_chordpro_table_data, {O}},
        {ss::sig_jjazzlab_table_data, {O}},
        {ss::sig_youtube_table_data, {O}},
        {ss::sig_setlist_table_data, {O, O}},
        {ms::sig_update_meta_title, {T}},
        {ms::sig_update_meta_canon, {T}},
        {ms::sig_update_meta_local, {T}},
        {ms::sig_update_meta_file, {T}},
        {ms::sig_update_meta_page, {T}},
        {ms::sig_update_meta_sheet, {T}},
        {ms::sig_update_meta_current_audio, {O}},
        {ms::sig_update_meta_current_midi, {O}},
        {ms::sig_update_meta_toc, {O}},
        {hs::sig_music_toc_clicked, {T, T}},
        {ss::sig_update_reports_table, {O}},
        {ms::sig_update_src_offset, {O}},
        {ms::sig_show_file_info, {T}},
        {cs::sig_addto_results, {T}},
        {cs::sig_clear_results, {}},
        {ms::sig_load_pdf, {O, T, I}},
        {ms::sig_change_pdf_page, {I}},
        {ss::sig_play_audio, {T}},
        {hs::sig_close_audio, {}},
        {ss::sig_show_jjazz, {T}},
        {hs::sig_close_jjazz, {}},
        {ss::sig_show_chord, {T, O}},
        {hs::sig_close_chord, {}},
        {ss::sig_play_midi, {T, T}},
        {hs::sig_close_midi, {}},
        {ss::sig_show_youtube, {T}},
        {hs::sig_close_youtube, {}},
        {ss::sig_showFt, {T, T, T}},
        {ss::sig_showFs, {T, T}},
        {ss::sig_showFi, {T, O}},
        {hs::sig_select_tab, {O}},
        {hs::sig_select_left_tab, {O}},
        {hs::sig_set_tab_visibility, {O, I}},
        {hs::sig_toggle_tab_visibility, {O}},
        {hs::sig_starting, {}},
        {hs::sig_stopping, {}},
        {hs::sig_preparing_to_exit, {}},
        {cs::sig_appearance, {O}},
        {hs::sig_title_focus, {}},
        {hs::sig_make_thumbnails, {}},
        {ms::sig_fullscreen_button_clicked, {}},
        {hs::sig_update_browsers_root, {}},
        {ms::sig_announce_do_fullscreen, {}},
        {ms::sig_announce_exit_fullscreen, {}},
    };
    return signals_in_order;
}

// Only looks the holder up and never makes one. The result is null while the Store has no holder,
// which is the case before make() has succeeded and again after the stored holder is destroyed, so
// a caller has to allow for that.
RegisterNonClassSignals *RegisterNonClassSignals::instance()
{
    return Store().service<RegisterNonClassSignals>(holder_member);
}

// Returns the one holder, constructing it on the first call. Later calls return the same pointer,
// so calling it again is harmless and registers nothing twice.
RegisterNonClassSignals *RegisterNonClassSignals::make()
{
    // The Store member is the flag of the first construction: while it holds the
    // holder, nothing is made or registered again.
    if (RegisterNonClassSignals *holder = instance())
        return holder;
    SigMan *bus = Store().sigman();
    // Checked before anything is allocated or stored. A call made too early therefore leaves the
    // Store as it was, and a later call, with the bus in place, starts afresh.
    if (!bus)
        throw TracedError(u"The application-wide signals need the bus, and the Store holds none"_s);
    // The constructor does all the registering, so by the time the holder reaches the Store its
    // signals are known to the bus. Should the constructor throw, the Store is not touched and
    // instance() does not hand out a half-registered holder.
    auto *holder = new RegisterNonClassSignals(*bus);
    Store().set_service(holder_member, holder);
    return holder;
}

// Works in two passes over the catalogue: the first creates all the signal objects, the second
// gives their addresses to the bus. m_signals must not grow, shrink or be reordered afterwards,
// since a reallocation would leave the bus with pointers to freed memory.
RegisterNonClassSignals::RegisterNonClassSignals(SigMan &bus)
{
    const std::vector<Signal> &signals_in_order = catalogue();
    // Sized once, before any registration, so that the addresses the bus keeps stay.
    m_signals.reserve(signals_in_order.size());
    // Each object gets only its payload kinds here; the name is given to the bus in the next loop.
    // After this loop both vectors have the same length, which the shared index below depends on.
    for (const Signal &signal : signals_in_order)
        m_signals.emplace_back(signal.kinds);
    // Index i picks the name from the catalogue and the object from m_signals, so the first row,
    // cs::sig_search_results, is registered with m_signals[0]. The bus gets a pointer and not a
    // copy, along with this holder as the third argument.
    for (size_t i = 0; i < signals_in_order.size(); ++i)
        bus.register_signal(QString::fromUtf16(signals_in_order[i].name), &m_signals[i], this);
}

// Takes the holder out of the Store so that instance() does not return a dangling pointer. After
// that, make() would construct and register a new one.
RegisterNonClassSignals::~RegisterNonClassSignals()
{
    Store store;
    // The comparison limits the clearing to the holder that the Store really has. Destroying any
    // other one leaves the stored holder in place.
    if (store.service<RegisterNonClassSignals>(holder_member) == this)
        store.set(holder_member, Value());
    tw_io::print_line(stdout, u"RegisterNonClassSignals has been deleted!"_s);
}

// ---- MakeConnections ------------------------------------------------------------

const std::vector<MakeConnections::Pair> &MakeConnections::table()
{
    // One row is one connection, and a signal or slot may appear in several. Pressing stop,
    // hs::sig_stop_media, has four rows: audio, local audio, MIDI and YouTube. MIDI and YouTube
    // stop the other players on their "starting" signal, but audio stops only audio and local
    // audio there and leaves MIDI and YouTube to its "started" signal. Slots are shared too:
    // clicks in the audio table and in the audio-of-title table both reach
    // ss::slot_audio_table_cell_clicked. When a new player is added, it needs rows in each of
    // these groups, and under hs::sig_stopping for quitting.
    static const std::vector<Pair> pairs = {
        // Search, status and menu.
        {hs::sig_search_box_return_pressed, ss::slot_search_box_return_pressed},
        {cs::sig_search_results, hs::slot_update_status},
        {hs::sig_menu_action, ss::slot_menu_action},
        // Playback: each start stops what it excludes.
        {ms::sig_play_audio_starting, ms::slot_stop_audio},
        {ms::sig_play_audio_starting, ms::slot_stop_audio_local},
        {ms::sig_play_audio_started, ms::slot_stop_midi},
        {ms::sig_play_audio_started, ms::slot_stop_youtube},
        {ms::sig_play_audio_started, hs::slot_update_status},
        {ms::sig_play_audio_local, ms::slot_play_audio_local},
        {ms::sig_play_audio_local_buffer, ms::slot_play_audio_local_buffer},
        {ms::sig_play_audio_local_stopped, hs::slot_update_status},
        {ms::sig_play_audio_local_started, ms::slot_play_audio_local_started},
        {ms::sig_play_midi_starting, ms::slot_stop_midi},
        {ms::sig_play_midi_starting, ms::slot_stop_audio},
        {ms::sig_play_midi_starting, ms::slot_stop_audio_local},
        {ms::sig_play_midi_starting, ms::slot_stop_youtube},
        {ms::sig_play_midi_started, hs::slot_update_status},
        {ms::sig_youtube_starting, ms::slot_stop_youtube},
        {ms::sig_youtube_starting, ms::slot_stop_audio},
        {ms::sig_youtube_starting, ms::slot_stop_audio_local},
        {ms::sig_youtube_starting, ms::slot_stop_midi},
        {ms::sig_youtube_shown, hs::slot_update_status},
        {ms::sig_chordpro_shown, hs::slot_update_status},
        // Result-table clicks and command completions.
        {ss::sig_music_table_cell_clicked, ss::slot_music_table_cell_clicked},
        {ss::sig_music_table_cell_right_clicked, ss::slot_music_table_cell_right_clicked},
        {ss::sig_music_files_table_cell_clicked, ss::slot_music_files_table_cell_clicked},
        {ss::sig_audio_table_cell_clicked, ss::slot_audio_table_cell_clicked},
        {ss::sig_audio_table_cell_right_clicked, ss::slot_audio_table_cell_right_clicked},
        {ss::sig_midi_table_cell_clicked, ss::slot_midi_table_cell_clicked},
        {ss::sig_midi_table_cell_right_clicked, ss::slot_midi_table_cell_right_clicked},
        {ss::sig_midi_ext_command_finished, ss::slot_midi_ext_command_finished},
        {ms::sig_midi_to_audio_ext_command_finished, ms::slot_midi_to_audio_ext_command_finished},
        {ss::sig_chordpro_table_cell_clicked, ss::slot_chordpro_table_cell_clicked},
        {ss::sig_chordpro_table_cell_right_clicked, ss::slot_chordpro_table_cell_right_clicked},
        {ss::sig_jjazzlab_table_cell_clicked, ss::slot_jjazzlab_table_cell_clicked},
        {ss::sig_youtube_table_cell_clicked, ss::slot_youtube_table_cell_clicked},
        // Browsers, title tables and table of contents.
        {ms::sig_music_browser_clicked, ss::slot_music_browser_clicked},
        {ms::sig_audio_browser_clicked, ss::slot_audio_browser_clicked},
        {ms::sig_midi_browser_clicked, ss::slot_midi_browser_clicked},
        {ms::sig_chordpro_browser_clicked, ss::slot_chordpro_browser_clicked},
        {ms::sig_jjazz_browser_clicked, ss::slot_jjazz_browser_clicked},
        {ss::sig_audio_of_title_table_cell_clicked, ss::slot_audio_table_cell_clicked},
        {ss::sig_midi_of_title_table_cell_clicked, ss::slot_midi_table_cell_clicked},
        {ss::sig_toc_cell_clicked, ms::slot_toc_cell_clicked},
        // Table data.
        {ss::sig_music_table_data, ss::slot_music_table_data},
        {ss::sig_music_files_table_data, ss::slot_music_files_table_data},
        {ss::sig_audio_table_data, ss::slot_audio_table_data},
        {ss::sig_midi_table_data, ss::slot_midi_table_data},
        {ss::sig_chordpro_table_data, ss::slot_chordpro_table_data},
        {ss::sig_jjazzlab_table_data, ss::slot_jjazzlab_table_data},
        {ss::sig_youtube_table_data, ss::slot_youtube_table_data},
        {ss::sig_setlist_table_data, ss::slot_setlist_table_data},
        // Metadata and reports. The title media go to the left panel's table, then
        // its tab marker, then the status-bar button.
        {ms::sig_update_meta_title, ms::slot_update_meta_title},
        {ms::sig_update_meta_canon, ms::slot_update_meta_canon},
        {ms::sig_update_meta_local, ms::slot_update_meta_local},
        {ms::sig_update_meta_file, ms::slot_update_meta_file},
        {ms::sig_update_meta_page, ms::slot_update_meta_page},
        {ms::sig_update_meta_sheet, ms::slot_update_meta_sheet},
        {ms::sig_update_meta_current_audio, ms::slot_update_meta_current_audio},
        {ms::sig_update_meta_current_audio, ms::slot_update_audio_of_tab},
        {ms::sig_update_meta_current_audio, hs::slot_update_audio_of_statusbar},
        {ms::sig_update_meta_current_midi, ms::slot_update_meta_current_midi},
        {ms::sig_update_meta_current_midi, ms::slot_update_midi_of_tab},
        {ms::sig_update_meta_current_midi, hs::slot_update_midi_of_statusbar},
        {ms::sig_update_meta_toc, ss::slot_update_meta_toc},
        {ss::sig_update_reports_table, ss::slot_update_reports_table},
        // Stop button, viewer page and src offset.
        {hs::sig_stop_media, ms::slot_stop_audio},
        {hs::sig_stop_media, ms::slot_stop_audio_local},
        {hs::sig_stop_media, ms::slot_stop_midi},
        {hs::sig_stop_media, ms::slot_stop_youtube},
        {ms::sig_change_pdf_page, ms::slot_change_pdf_page},
        {ms::sig_pdf_page_changed, ms::slot_pdf_page_changed},
        {ms::sig_update_src_offset, hs::slot_update_src_offset},
        {hs::sig_src_offset_changed, ms::slot_src_offset_changed},
        {ms::sig_show_file_info, ms::slot_show_file_info},
        {ms::sig_set_src_offset_visible, hs::slot_set_src_offset_visible},
        // Set list.
        {ss::sig_setlist_add, ss::slot_setlist_add},
        {ss::sig_setlist_add_select, ss::slot_setlist_add_select},
        {ss::sig_setlist_manage_select, ss::slot_setlist_manage_select},
        {ss::sig_setlist_move_up, ss::slot_setlist_move_up},
        {ss::sig_setlist_move_down, ss::slot_setlist_move_down},
        {ss::sig_setlist_delete, ss::slot_setlist_delete},
        {ss::sig_setlist_save, ss::slot_setlist_save},
        {ss::sig_setlist_current_data, ss::slot_setlist_current_data},
        {ss::sig_setlist_update_add_select, hs::slot_setlist_update_add_select},
        {ss::sig_setlist_select_add_select, hs::slot_setlist_select_add_select},
        {ss::sig_setlist_update_manage_select, ss::slot_setlist_update_manage_select},
        {ss::sig_setlist_select_manage_select, ss::slot_setlist_select_manage_select},
        {ss::sig_setlist_table_cell_clicked, ss::slot_setlist_table_cell_clicked},
        {ss::sig_setlist_table_cell_clicked_full, ss::slot_setlist_table_cell_clicked_full},
        {ss::sig_setlist_table_row_clicked, ss::slot_setlist_table_row_clicked},
        {ss::sig_setlist_table_row_clicked_full, ss::slot_setlist_table_row_clicked_full},
        {ss::sig_setlist_edit_state_change, ss::slot_setlist_edit_state_change},
        // Command Output, viewer loading, media requests, show modes and tabs.
        {cs::sig_addto_results, hs::slot_addto_results},
        {cs::sig_clear_results, hs::slot_clear_results},
        {ms::sig_load_pdf, ms::slot_load_pdf},
        {ms::sig_pdf_changed, ms::slot_pdf_changed},
        {ss::sig_play_audio, ms::slot_play_audio},
        {hs::sig_close_audio, ms::slot_close_audio},
        {ss::sig_show_jjazz, ms::slot_show_jjazz},
        {ss::sig_show_chord, ms::slot_show_chord},
        {hs::sig_close_chord, ms::slot_close_chord},
        {ss::sig_play_midi, ms::slot_play_midi},
        {hs::sig_close_midi, ms::slot_close_midi},
        {ss::sig_show_youtube, ms::slot_show_youtube},
        {hs::sig_close_youtube, ms::slot_close_youtube},
        {ss::sig_showFt, ms::slot_showFt},
        {ss::sig_showFs, ms::slot_showFs},
        {ss::sig_showFi, ms::slot_showFi},
        {hs::sig_select_tab, hs::slot_select_tab},
        {hs::sig_select_left_tab, ms::slot_select_left_tab},
        {hs::sig_set_tab_visibility, hs::slot_set_tab_visibility},
        {hs::sig_toggle_tab_visibility, hs::slot_toggle_tab_visibility},
        {hs::sig_close_jjazz, ms::slot_close_jjazz},
        // Quitting, zoom window, exit, appearance, focus, thumbnails, browser roots
        // and the canonical-to-file editor.
        {hs::sig_stopping, ms::slot_close_audio},
        {hs::sig_stopping, ms::slot_stop_audio_local},
        {hs::sig_stopping, ms::slot_close_jjazz},
        {hs::sig_stopping, ms::slot_close_chord},
        {hs::sig_stopping, ms::slot_close_midi},
        {hs::sig_stopping, ms::slot_close_youtube},
        {ms::sig_toggle_fullscreen, ms::slot_toggle_fullscreen},
        {ms::sig_do_fullscreen, ms::slot_do_fullscreen},
        {ms::sig_do_fullscreen, hs::slot_announce_do_fullscreen},
        {ms::sig_exit_fullscreen, ms::slot_exit_fullscreen},
        {ms::sig_exit_fullscreen, hs::slot_announce_exit_fullscreen},
        {ms::sig_announce_do_fullscreen, hs::slot_announce_do_fullscreen},
        {ms::sig_announce_exit_fullscreen, hs::slot_announce_exit_fullscreen},
        {hs::sig_preparing_to_exit, hs::slot_preparing_to_exit},
        {cs::sig_appearance, ms::slot_audio_appearance},
        {cs::sig_appearance, ms::slot_pdf_appearance},
        {hs::sig_title_focus, hs::slot_title_focus},
        {hs::sig_make_thumbnails, ms::slot_make_thumbnails},
        {ms::sig_fullscreen_button_clicked, ms::slot_fullscreen_button_clicked},
        {hs::sig_update_browsers_root, ms::slot_update_browsers_root},
        {ss::sig_canon_name_table_cell_clicked, ss::slot_canon_name_table_cell_clicked},
        {ss::sig_canon_file_table_cell_clicked, ss::slot_canon_file_table_cell_clicked},
    };
    // The vector is static, so the constructor walks it by reference without copying, and its rows
    // do not change after the first call.
    return pairs;
}

// Holds no record of an earlier run, in contrast to RegisterNonClassSignals::make(). Constructing
// a second object on the same bus would pass every pair to connect() again, so one construction
// for each bus is what the code expects.
MakeConnections::MakeConnections(SigMan &bus)
{
    // Rows go to the bus from top to bottom. For ms::sig_update_meta_current_audio that means the
    // table's slot first, then the tab's, then the status bar's, so moving rows of the same signal
    // changes the order in which their slots are connected. Both sides are passed as names: the
    // compiler checks that the constants exist, but not that a slot's parameters match the
    // signal's payload.
    for (const Pair &pair : table())
        bus.connect(QString::fromUtf16(pair.signal), QString::fromUtf16(pair.slot));
}
