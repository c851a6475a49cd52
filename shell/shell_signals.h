#pragma once

// Bus names of the application shell, each written here once: the main window's
// and the main tab bar's slots, the search panel's names, the menu's signal, the
// start-up's slot, and the application-wide signals that no lower layer sends
// (tab control, start and stop notices, the close requests of the handlers).
namespace shell_signals {

// ---- The main window's status bar, registered first of all, in this order.
inline constexpr char16_t slot_update_status[] = u"slot_update_status";
inline constexpr char16_t slot_update_audio_of_statusbar[] = u"slot_update_audio_of_statusbar";
inline constexpr char16_t slot_update_midi_of_statusbar[] = u"slot_update_midi_of_statusbar";
inline constexpr char16_t slot_announce_do_fullscreen[] = u"slot_announce_do_fullscreen";
inline constexpr char16_t slot_announce_exit_fullscreen[] = u"slot_announce_exit_fullscreen";

// ---- The main tab bar, in its order.
inline constexpr char16_t slot_addto_results[] = u"slot_addto_results";
inline constexpr char16_t slot_clear_results[] = u"slot_clear_results";
inline constexpr char16_t slot_select_tab[] = u"slot_select_tab";
inline constexpr char16_t slot_set_tab_visibility[] = u"slot_set_tab_visibility";
inline constexpr char16_t slot_toggle_tab_visibility[] = u"slot_toggle_tab_visibility";

// ---- The search panel: five slots before its widgets, four signals after them.
inline constexpr char16_t slot_update_src_offset[] = u"slot_update_src_offset";
inline constexpr char16_t slot_set_src_offset_visible[] = u"slot_set_src_offset_visible";
inline constexpr char16_t slot_setlist_update_add_select[] = u"slot_setlist_update_add_select";
inline constexpr char16_t slot_setlist_select_add_select[] = u"slot_setlist_select_add_select";
inline constexpr char16_t slot_title_focus[] = u"slot_title_focus";
inline constexpr char16_t sig_search_box_return_pressed[] = u"sig_search_box_return_pressed";
inline constexpr char16_t sig_stop_media[] = u"sig_stop_media";
inline constexpr char16_t sig_src_offset_changed[] = u"sig_src_offset_changed";
// Only takes the name: nothing sends it and nothing is wired to it.
inline constexpr char16_t sig_add_title_to_setlist[] = u"sig_add_title_to_setlist";

// ---- The main menu: one text, the action identifier of the entry chosen.
inline constexpr char16_t sig_menu_action[] = u"sig_menu_action";

// ---- The start-up's own slot: the main window is closing.
inline constexpr char16_t slot_preparing_to_exit[] = u"slot_preparing_to_exit";

// ---- Application-wide signals of the holder that no lower layer names.
// Declared as a title and a sheet; nothing sends it and nothing is wired to it.
inline constexpr char16_t sig_music_toc_clicked[] = u"sig_music_toc_clicked";
// The close requests of the handlers; nothing sends them but each is wired.
inline constexpr char16_t sig_close_audio[] = u"sig_close_audio";
inline constexpr char16_t sig_close_jjazz[] = u"sig_close_jjazz";
inline constexpr char16_t sig_close_chord[] = u"sig_close_chord";
inline constexpr char16_t sig_close_midi[] = u"sig_close_midi";
inline constexpr char16_t sig_close_youtube[] = u"sig_close_youtube";
// Main tabs (an MT identifier; for the visibility also a flag) and left-panel tabs
// (an LT identifier).
inline constexpr char16_t sig_select_tab[] = u"sig_select_tab";
inline constexpr char16_t sig_select_left_tab[] = u"sig_select_left_tab";
inline constexpr char16_t sig_set_tab_visibility[] = u"sig_set_tab_visibility";
inline constexpr char16_t sig_toggle_tab_visibility[] = u"sig_toggle_tab_visibility";
// Start and stop: the window is built and wired (runs nothing), the application
// quits, the main window closes.
inline constexpr char16_t sig_starting[] = u"sig_starting";
inline constexpr char16_t sig_stopping[] = u"sig_stopping";
inline constexpr char16_t sig_preparing_to_exit[] = u"sig_preparing_to_exit";
// Focus to the title field, rebuild the covers, the browsers' roots changed.
inline constexpr char16_t sig_title_focus[] = u"sig_title_focus";
inline constexpr char16_t sig_make_thumbnails[] = u"sig_make_thumbnails";
inline constexpr char16_t sig_update_browsers_root[] = u"sig_update_browsers_root";

} // namespace shell_signals
