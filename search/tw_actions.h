#pragma once

// The application's answers to what the user does with the search panel, the result
// tables, the left panel's audio and MIDI of the title, the media browsers and the
// cover browser: free functions without state, each registered on the bus under a
// slot name by register_action_slots. One runs the seven searches of a query and
// hands each table its rows; the others turn a clicked row (a getDataNew record) or
// a chosen path into a show or play request for the media handlers, open a context
// menu on a result row, engrave a MIDI file into a PDF score, or hand a menu action
// to the shell's dispatcher.

#include "core/getDataNew.h"

#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace tw_actions {

// Handed to the ChordPro handler with a show request: called once with the path of
// the PDF made from the chart, it has the viewer show that PDF under the row's (or
// the chosen file's) name and title. The handler deletes the PDF when it returns.
using ShowCallback = std::function<void(const QString &pdf_path)>;

// The twelve values of a search request, in the order the search panel sends them.
// An empty text counts as not given.
struct SearchRequest {
    QString title;
    QString composer;
    QString lyricist;
    QString artist;
    QString album;
    QString src;
    QString canonical;
    bool xdup_none = false; // carried, never consulted: no flag set means no de-duplication
    bool xdup_titles = false;
    bool xdup_canonicals = false;
    bool xdup_srcs = false;
    bool join_flag = false;

    // From the payload of sig_search_box_return_pressed; an absent value is empty.
    static SearchRequest from_values(const QVariantList &values);
};

// A stored media path joined to its root setting: single separators, every "." part
// dropped, a part that is already absolute replacing everything before it, and an
// empty root leaving the rest relative.
QString join_media_path(const QString &root, const QStringList &parts);
// A video id as the watch address may carry it: 1 to 64 letters, digits, "_" or "-".
bool valid_video_id(const QString &id);

// Runs the seven searches, sends each table its rows as soon as its search returns,
// the counts to the status bar and selects the first tab, in the order of the
// searches, that found anything. A database error ends the run with a warning box;
// the tables whose searches did not run are emptied, so that no table goes on
// showing the rows of an earlier query.
void search_box_return_pressed(const SearchRequest &request);

// Left clicks. The record is the clicked row's (core/getDataNew.h).
void music_table_cell_clicked(const getDataNewPtr &record);
void music_files_table_cell_clicked(const getDataNewPtr &record);
void audio_table_cell_clicked(const getDataNewPtr &record);
void midi_table_cell_clicked(const getDataNewPtr &record);
void chordpro_table_cell_clicked(const getDataNewPtr &record);
void jjazzlab_table_cell_clicked(const getDataNewPtr &record);
void youtube_table_cell_clicked(const getDataNewPtr &record);

// Right clicks: a popup menu at the screen position; the chosen entry runs at once,
// a dismissed menu does nothing.
void music_table_cell_right_clicked(const QPoint &position, const getDataNewPtr &record);
void audio_table_cell_right_clicked(const QPoint &position, const getDataNewPtr &record);
void midi_table_cell_right_clicked(const QPoint &position, const getDataNewPtr &record);
void chordpro_table_cell_right_clicked(const QPoint &position, const getDataNewPtr &record);

// The MIDI table's "Engrave Score": the notation program writes a PDF into a new
// temporary file on the command runner's worker; the completion shows it.
void engrave_midi(const getDataNewPtr &record);
// The completion of an engraving: the exit code and [temporary PDF path, output,
// error output]. Shows the PDF for code 0; removes it whatever the code.
void midi_ext_command_finished(int rcode, const QVariantList &data);

// The browsers send absolute paths of files with "/" separators.
void music_browser_clicked(const QString &path);
void audio_browser_clicked(const QString &path);
void midi_browser_clicked(const QString &path);
void chordpro_browser_clicked(const QString &path);
void jjazz_browser_clicked(const QString &path);

// Hands the identifier to the menu dispatcher bound in the Store; nothing happens
// while none is bound.
void process_menu_action(const QString &action);

// The nineteen slot names in the order register_action_slots registers them.
QStringList slot_names();
// Registers the nineteen slots on the Store's bus. Once per bus: a second call fails
// at its first name with the bus's duplicate-registration error.
void register_action_slots();

} // namespace tw_actions

Q_DECLARE_METATYPE(tw_actions::ShowCallback)
