#pragma once

// Bus names of the search side, each written here once: the result tables and the
// left panel's tables, the set list with its tab and table, the canonical-to-file
// editor, the action slots, and the application-wide signals whose senders live on
// this side (table data, show and play requests). The application's wiring
// connects them by these same names.
namespace search_signals {

// ---- Application-wide signals that the searches and action slots send; the holder
// of the application-wide signals registers them.
// The rows for each result table.
inline constexpr char16_t sig_music_table_data[] = u"sig_music_table_data";
inline constexpr char16_t sig_music_files_table_data[] = u"sig_music_files_table_data";
inline constexpr char16_t sig_audio_table_data[] = u"sig_audio_table_data";
inline constexpr char16_t sig_midi_table_data[] = u"sig_midi_table_data";
inline constexpr char16_t sig_chordpro_table_data[] = u"sig_chordpro_table_data";
inline constexpr char16_t sig_jjazzlab_table_data[] = u"sig_jjazzlab_table_data";
inline constexpr char16_t sig_youtube_table_data[] = u"sig_youtube_table_data";
// The current set list's rows, and the row to select or none.
inline constexpr char16_t sig_setlist_table_data[] = u"sig_setlist_table_data";
// The (name, value) rows of a database report.
inline constexpr char16_t sig_update_reports_table[] = u"sig_update_reports_table";
// Play and show requests to the media handlers.
inline constexpr char16_t sig_play_audio[] = u"sig_play_audio";
inline constexpr char16_t sig_show_jjazz[] = u"sig_show_jjazz";
inline constexpr char16_t sig_show_chord[] = u"sig_show_chord";
inline constexpr char16_t sig_play_midi[] = u"sig_play_midi";
inline constexpr char16_t sig_show_youtube[] = u"sig_show_youtube";
// The three show modes of the PDF handler.
inline constexpr char16_t sig_showFt[] = u"sig_showFt";
inline constexpr char16_t sig_showFs[] = u"sig_showFs";
inline constexpr char16_t sig_showFi[] = u"sig_showFi";

// ---- The result tables, in the order the main tab bar builds them.
inline constexpr char16_t sig_music_table_cell_clicked[] = u"sig_music_table_cell_clicked";
inline constexpr char16_t sig_music_table_cell_right_clicked[] =
    u"sig_music_table_cell_right_clicked";
inline constexpr char16_t slot_music_table_data[] = u"slot_music_table_data";
inline constexpr char16_t sig_music_files_table_cell_clicked[] =
    u"sig_music_files_table_cell_clicked";
inline constexpr char16_t slot_music_files_table_data[] = u"slot_music_files_table_data";
inline constexpr char16_t sig_audio_table_cell_clicked[] = u"sig_audio_table_cell_clicked";
inline constexpr char16_t sig_audio_table_cell_right_clicked[] =
    u"sig_audio_table_cell_right_clicked";
inline constexpr char16_t slot_audio_table_data[] = u"slot_audio_table_data";
inline constexpr char16_t sig_midi_table_cell_clicked[] = u"sig_midi_table_cell_clicked";
inline constexpr char16_t sig_midi_table_cell_right_clicked[] =
    u"sig_midi_table_cell_right_clicked";
// Registered by the MIDI table, sent by the command runner when an engraving ends.
inline constexpr char16_t sig_midi_ext_command_finished[] = u"sig_midi_ext_command_finished";
inline constexpr char16_t slot_midi_table_data[] = u"slot_midi_table_data";
inline constexpr char16_t sig_chordpro_table_cell_clicked[] = u"sig_chordpro_table_cell_clicked";
inline constexpr char16_t sig_chordpro_table_cell_right_clicked[] =
    u"sig_chordpro_table_cell_right_clicked";
inline constexpr char16_t slot_chordpro_table_data[] = u"slot_chordpro_table_data";
inline constexpr char16_t sig_jjazzlab_table_cell_clicked[] = u"sig_jjazzlab_table_cell_clicked";
inline constexpr char16_t slot_jjazzlab_table_data[] = u"slot_jjazzlab_table_data";
inline constexpr char16_t sig_youtube_table_cell_clicked[] = u"sig_youtube_table_cell_clicked";
inline constexpr char16_t slot_youtube_table_data[] = u"slot_youtube_table_data";
inline constexpr char16_t slot_update_reports_table[] = u"slot_update_reports_table";

// ---- The left panel's tables: table of contents, audio and MIDI of the title.
inline constexpr char16_t sig_toc_cell_clicked[] = u"sig_toc_cell_clicked";
inline constexpr char16_t slot_update_meta_toc[] = u"slot_update_meta_toc";
inline constexpr char16_t sig_audio_of_title_table_cell_clicked[] =
    u"sig_audio_of_title_table_cell_clicked";
// The left panel fills this table by direct calls; nothing is wired to the slot.
inline constexpr char16_t slot_audio_of_table_table_data[] = u"slot_audio_of_table_table_data";
inline constexpr char16_t sig_midi_of_title_table_cell_clicked[] =
    u"sig_midi_of_title_table_cell_clicked";

// ---- The set list.
inline constexpr char16_t sig_setlist_update_add_select[] = u"sig_setlist_update_add_select";
inline constexpr char16_t sig_setlist_select_add_select[] = u"sig_setlist_select_add_select";
inline constexpr char16_t sig_setlist_update_manage_select[] = u"sig_setlist_update_manage_select";
inline constexpr char16_t sig_setlist_select_manage_select[] = u"sig_setlist_select_manage_select";
inline constexpr char16_t sig_setlist_current_data[] = u"sig_setlist_current_data";
inline constexpr char16_t slot_setlist_add[] = u"slot_setlist_add";
inline constexpr char16_t slot_setlist_add_select[] = u"slot_setlist_add_select";
inline constexpr char16_t slot_setlist_manage_select[] = u"slot_setlist_manage_select";
inline constexpr char16_t slot_setlist_move_up[] = u"slot_setlist_move_up";
inline constexpr char16_t slot_setlist_move_down[] = u"slot_setlist_move_down";
inline constexpr char16_t slot_setlist_delete[] = u"slot_setlist_delete";
inline constexpr char16_t slot_setlist_save[] = u"slot_setlist_save";
inline constexpr char16_t slot_setlist_current_data[] = u"slot_setlist_current_data";
inline constexpr char16_t slot_setlist_table_cell_clicked_full[] =
    u"slot_setlist_table_cell_clicked_full";
inline constexpr char16_t slot_setlist_table_row_clicked_full[] =
    u"slot_setlist_table_row_clicked_full";

// ---- The Set List tab and its table.
inline constexpr char16_t sig_setlist_add[] = u"sig_setlist_add";
inline constexpr char16_t sig_setlist_add_select[] = u"sig_setlist_add_select";
inline constexpr char16_t sig_setlist_manage_select[] = u"sig_setlist_manage_select";
inline constexpr char16_t sig_setlist_move_up[] = u"sig_setlist_move_up";
inline constexpr char16_t sig_setlist_move_down[] = u"sig_setlist_move_down";
inline constexpr char16_t sig_setlist_delete[] = u"sig_setlist_delete";
inline constexpr char16_t sig_setlist_save[] = u"sig_setlist_save";
inline constexpr char16_t sig_setlist_table_cell_clicked_full[] =
    u"sig_setlist_table_cell_clicked_full";
inline constexpr char16_t sig_setlist_table_row_clicked_full[] =
    u"sig_setlist_table_row_clicked_full";
inline constexpr char16_t sig_setlist_edit_state_change[] = u"sig_setlist_edit_state_change";
inline constexpr char16_t slot_setlist_update_manage_select[] =
    u"slot_setlist_update_manage_select";
inline constexpr char16_t slot_setlist_select_manage_select[] =
    u"slot_setlist_select_manage_select";
inline constexpr char16_t slot_setlist_table_cell_clicked[] = u"slot_setlist_table_cell_clicked";
inline constexpr char16_t slot_setlist_table_row_clicked[] = u"slot_setlist_table_row_clicked";
inline constexpr char16_t slot_setlist_edit_state_change[] = u"slot_setlist_edit_state_change";
inline constexpr char16_t sig_setlist_table_cell_clicked[] = u"sig_setlist_table_cell_clicked";
inline constexpr char16_t sig_setlist_table_row_clicked[] = u"sig_setlist_table_row_clicked";
inline constexpr char16_t slot_setlist_table_data[] = u"slot_setlist_table_data";

// ---- The canonical-to-file editor and its three tables. The editor fills the
// tables by direct calls, so nothing is wired to their data slots, and the link
// table's click signal has neither a sender nor a receiver.
inline constexpr char16_t slot_canon_name_table_cell_clicked[] =
    u"slot_canon_name_table_cell_clicked";
inline constexpr char16_t slot_canon_file_table_cell_clicked[] =
    u"slot_canon_file_table_cell_clicked";
inline constexpr char16_t sig_canon_name_table_cell_clicked[] =
    u"sig_canon_name_table_cell_clicked";
inline constexpr char16_t slot_canon_name_table_data[] = u"slot_canon_name_table_data";
inline constexpr char16_t sig_canon_file_table_cell_clicked[] =
    u"sig_canon_file_table_cell_clicked";
inline constexpr char16_t slot_canon_file_table_data[] = u"slot_canon_file_table_data";
inline constexpr char16_t sig_canon_name_file_table_cell_clicked[] =
    u"sig_canon_name_file_table_cell_clicked";
inline constexpr char16_t slot_canon_name_file_table_data[] = u"slot_canon_name_file_table_data";

// ---- The action slots, in the order register_action_slots registers them.
inline constexpr char16_t slot_search_box_return_pressed[] = u"slot_search_box_return_pressed";
inline constexpr char16_t slot_music_table_cell_clicked[] = u"slot_music_table_cell_clicked";
inline constexpr char16_t slot_music_table_cell_right_clicked[] =
    u"slot_music_table_cell_right_clicked";
inline constexpr char16_t slot_music_files_table_cell_clicked[] =
    u"slot_music_files_table_cell_clicked";
inline constexpr char16_t slot_audio_table_cell_clicked[] = u"slot_audio_table_cell_clicked";
inline constexpr char16_t slot_audio_table_cell_right_clicked[] =
    u"slot_audio_table_cell_right_clicked";
inline constexpr char16_t slot_midi_table_cell_clicked[] = u"slot_midi_table_cell_clicked";
inline constexpr char16_t slot_midi_table_cell_right_clicked[] =
    u"slot_midi_table_cell_right_clicked";
inline constexpr char16_t slot_midi_ext_command_finished[] = u"slot_midi_ext_command_finished";
inline constexpr char16_t slot_chordpro_table_cell_clicked[] = u"slot_chordpro_table_cell_clicked";
inline constexpr char16_t slot_chordpro_table_cell_right_clicked[] =
    u"slot_chordpro_table_cell_right_clicked";
inline constexpr char16_t slot_jjazzlab_table_cell_clicked[] = u"slot_jjazzlab_table_cell_clicked";
inline constexpr char16_t slot_youtube_table_cell_clicked[] = u"slot_youtube_table_cell_clicked";
inline constexpr char16_t slot_music_browser_clicked[] = u"slot_music_browser_clicked";
inline constexpr char16_t slot_audio_browser_clicked[] = u"slot_audio_browser_clicked";
inline constexpr char16_t slot_midi_browser_clicked[] = u"slot_midi_browser_clicked";
inline constexpr char16_t slot_chordpro_browser_clicked[] = u"slot_chordpro_browser_clicked";
inline constexpr char16_t slot_jjazz_browser_clicked[] = u"slot_jjazz_browser_clicked";
inline constexpr char16_t slot_menu_action[] = u"slot_menu_action";

} // namespace search_signals
