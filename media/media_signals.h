#pragma once

// Bus names of the media widgets and handlers, each written here once. The widgets
// register the names they own (their slots and their own signals); the signals they
// only emit or receive are registered by others (the global key filter, the holder
// of the application-wide signals), and the application's wiring connects them by
// these same names.
namespace media_signals {

// ---- The page viewer: owns these four.
// A PDF to show: the whole document as bytes or none, the file, the 1-based page.
inline constexpr char16_t slot_load_pdf[] = u"slot_load_pdf";
// The 0-based page to move to.
inline constexpr char16_t slot_change_pdf_page[] = u"slot_change_pdf_page";
// One integer: the 1-based page just shown (not the page a load opens).
inline constexpr char16_t sig_pdf_page_changed[] = u"sig_pdf_page_changed";
// One integer: the page count of the document just loaded.
inline constexpr char16_t sig_pdf_changed[] = u"sig_pdf_changed";

// ---- Requests to the viewer, sent by the PDF handler (the handler registers them).
inline constexpr char16_t sig_load_pdf[] = u"sig_load_pdf";
inline constexpr char16_t sig_change_pdf_page[] = u"sig_change_pdf_page";

// ---- The zoom window. The viewer emits the toggle on its Down key; the global key
// filter registers it with the other two requests, none with a payload.
inline constexpr char16_t sig_toggle_fullscreen[] = u"sig_toggle_fullscreen";
inline constexpr char16_t sig_do_fullscreen[] = u"sig_do_fullscreen";
inline constexpr char16_t sig_exit_fullscreen[] = u"sig_exit_fullscreen";
// Brings an open zoom window to the front (the Escape key, the status bar's button,
// the Viewer tab selected through the bus); never closes it.
inline constexpr char16_t sig_fullscreen_button_clicked[] = u"sig_fullscreen_button_clicked";
// The Viewer tab announces every opening and every closing of the zoom window,
// without a payload; the application-wide holder registers both.
inline constexpr char16_t sig_announce_do_fullscreen[] = u"sig_announce_do_fullscreen";
inline constexpr char16_t sig_announce_exit_fullscreen[] = u"sig_announce_exit_fullscreen";
// The Viewer tab's slots for the four requests above.
inline constexpr char16_t slot_toggle_fullscreen[] = u"slot_toggle_fullscreen";
inline constexpr char16_t slot_do_fullscreen[] = u"slot_do_fullscreen";
inline constexpr char16_t slot_exit_fullscreen[] = u"slot_exit_fullscreen";
inline constexpr char16_t slot_fullscreen_button_clicked[] = u"slot_fullscreen_button_clicked";

// ---- The viewer controls re-tint their icons on the appearance signal of the core.
inline constexpr char16_t slot_pdf_appearance[] = u"slot_pdf_appearance";

// ---- The media information: one text, the description of the opened medium, for
// the left panel's Media Info view (an application-wide signal).
inline constexpr char16_t sig_show_file_info[] = u"sig_show_file_info";

// The metadata panel's slots, in the order the panel registers them.
inline constexpr char16_t slot_update_meta_title[] = u"slot_update_meta_title";
inline constexpr char16_t slot_update_meta_canon[] = u"slot_update_meta_canon";
inline constexpr char16_t slot_update_meta_local[] = u"slot_update_meta_local";
inline constexpr char16_t slot_update_meta_file[] = u"slot_update_meta_file";
inline constexpr char16_t slot_update_meta_page[] = u"slot_update_meta_page";
inline constexpr char16_t slot_update_meta_sheet[] = u"slot_update_meta_sheet";

// ---- The PDF handler. What it sends for the page on screen (application-wide
// signals, registered by the holder): the metadata boxes, the table of contents,
// the audio and MIDI of the titles, the Src choices.
inline constexpr char16_t sig_update_meta_title[] = u"sig_update_meta_title";
inline constexpr char16_t sig_update_meta_canon[] = u"sig_update_meta_canon";
inline constexpr char16_t sig_update_meta_local[] = u"sig_update_meta_local";
inline constexpr char16_t sig_update_meta_file[] = u"sig_update_meta_file";
inline constexpr char16_t sig_update_meta_page[] = u"sig_update_meta_page";
inline constexpr char16_t sig_update_meta_sheet[] = u"sig_update_meta_sheet";
inline constexpr char16_t sig_update_meta_current_audio[] = u"sig_update_meta_current_audio";
inline constexpr char16_t sig_update_meta_current_midi[] = u"sig_update_meta_current_midi";
inline constexpr char16_t sig_update_meta_toc[] = u"sig_update_meta_toc";
inline constexpr char16_t sig_update_src_offset[] = u"sig_update_src_offset";
// What it registers, in its order.
inline constexpr char16_t sig_set_src_offset_visible[] = u"sig_set_src_offset_visible";
inline constexpr char16_t slot_pdf_page_changed[] = u"slot_pdf_page_changed";
inline constexpr char16_t slot_src_offset_changed[] = u"slot_src_offset_changed";
inline constexpr char16_t slot_toc_cell_clicked[] = u"slot_toc_cell_clicked";
inline constexpr char16_t slot_pdf_changed[] = u"slot_pdf_changed";
inline constexpr char16_t slot_showFt[] = u"slot_showFt";
inline constexpr char16_t slot_showFs[] = u"slot_showFs";
inline constexpr char16_t slot_showFi[] = u"slot_showFi";

// ---- The media handlers, each in its order of registration.
// Audio.
inline constexpr char16_t sig_play_audio_starting[] = u"sig_play_audio_starting";
inline constexpr char16_t sig_play_audio_started[] = u"sig_play_audio_started";
inline constexpr char16_t sig_play_audio_local[] = u"sig_play_audio_local";
inline constexpr char16_t slot_stop_audio[] = u"slot_stop_audio";
inline constexpr char16_t slot_play_audio[] = u"slot_play_audio";
inline constexpr char16_t slot_close_audio[] = u"slot_close_audio";
// JJazzLab. Its shown notice is registered for symmetry with the others; nothing
// is wired to it.
inline constexpr char16_t sig_jjazzlab_shown[] = u"sig_jjazzlab_shown";
inline constexpr char16_t slot_show_jjazz[] = u"slot_show_jjazz";
inline constexpr char16_t slot_close_jjazz[] = u"slot_close_jjazz";
// ChordPro.
inline constexpr char16_t sig_chordpro_shown[] = u"sig_chordpro_shown";
inline constexpr char16_t slot_show_chord[] = u"slot_show_chord";
inline constexpr char16_t slot_close_chord[] = u"slot_close_chord";
// Video.
inline constexpr char16_t sig_youtube_shown[] = u"sig_youtube_shown";
inline constexpr char16_t sig_youtube_starting[] = u"sig_youtube_starting";
inline constexpr char16_t slot_stop_youtube[] = u"slot_stop_youtube";
inline constexpr char16_t slot_show_youtube[] = u"slot_show_youtube";
inline constexpr char16_t slot_close_youtube[] = u"slot_close_youtube";
// MIDI.
inline constexpr char16_t sig_play_midi_starting[] = u"sig_play_midi_starting";
inline constexpr char16_t sig_play_midi_started[] = u"sig_play_midi_started";
inline constexpr char16_t sig_midi_to_audio_ext_command_finished[] =
    u"sig_midi_to_audio_ext_command_finished";
inline constexpr char16_t slot_stop_midi[] = u"slot_stop_midi";
inline constexpr char16_t slot_midi_to_audio_ext_command_finished[] =
    u"slot_midi_to_audio_ext_command_finished";
inline constexpr char16_t slot_play_audio_local_started[] = u"slot_play_audio_local_started";
inline constexpr char16_t slot_play_midi[] = u"slot_play_midi";
inline constexpr char16_t slot_close_midi[] = u"slot_close_midi";

// ---- The built-in audio player.
inline constexpr char16_t sig_play_audio_local_stopped[] = u"sig_play_audio_local_stopped";
inline constexpr char16_t sig_play_audio_local_buffer[] = u"sig_play_audio_local_buffer";
inline constexpr char16_t sig_play_audio_local_started[] = u"sig_play_audio_local_started";
inline constexpr char16_t slot_play_audio_local[] = u"slot_play_audio_local";
inline constexpr char16_t slot_play_audio_local_buffer[] = u"slot_play_audio_local_buffer";
inline constexpr char16_t slot_stop_audio_local[] = u"slot_stop_audio_local";
inline constexpr char16_t slot_audio_appearance[] = u"slot_audio_appearance";

// ---- The left panel: the five browser clicks and its slots (its three tables
// register theirs between slot_update_browsers_root and slot_update_meta_current_audio).
inline constexpr char16_t sig_music_browser_clicked[] = u"sig_music_browser_clicked";
inline constexpr char16_t sig_audio_browser_clicked[] = u"sig_audio_browser_clicked";
inline constexpr char16_t sig_midi_browser_clicked[] = u"sig_midi_browser_clicked";
inline constexpr char16_t sig_chordpro_browser_clicked[] = u"sig_chordpro_browser_clicked";
inline constexpr char16_t sig_jjazz_browser_clicked[] = u"sig_jjazz_browser_clicked";
inline constexpr char16_t slot_show_file_info[] = u"slot_show_file_info";
inline constexpr char16_t slot_update_browsers_root[] = u"slot_update_browsers_root";
inline constexpr char16_t slot_update_meta_current_audio[] = u"slot_update_meta_current_audio";
inline constexpr char16_t slot_update_meta_current_midi[] = u"slot_update_meta_current_midi";
inline constexpr char16_t slot_update_audio_of_tab[] = u"slot_update_audio_of_tab";
inline constexpr char16_t slot_update_midi_of_tab[] = u"slot_update_midi_of_tab";
inline constexpr char16_t slot_select_left_tab[] = u"slot_select_left_tab";

// ---- The cover browser.
inline constexpr char16_t slot_make_thumbnails[] = u"slot_make_thumbnails";
} // namespace media_signals
