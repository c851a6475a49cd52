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
} // namespace media_signals
