#pragma once

// The left panel: the column under the audio player on the Library page. Its first
// section browses the five media folders (music PDFs, audio, MIDI, ChordPro,
// JJazzLab), each a file tree whose file clicks go onto the bus as absolute paths;
// its second section shows what belongs to the page on screen: the book's table of
// contents, the audio and the MIDI files of its titles and the information text of
// the medium opened last. The panel computes nothing about the book: the PDF
// handler announces the lists and the panel shows them, marking the two title-media
// tabs while their lists are not empty.

#include "core/tw_constants.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <array>
#include <utility>

class AudioOfTitle;
class MidiOfTitle;
class QFileSystemModel;
class QModelIndex;
class QTabWidget;
class QTextBrowser;
class QTreeView;
class SigMan;
class TableOfContents;

namespace tw_left_panel {

// The label a title-media tab gets for its list: with a non-empty list the label
// ends in a blank and the marker (never two markers); with an empty list a marker
// it has becomes a blank and the space, so that the width of the label stays and the
// user sees that the tab had media for an earlier page.
QString marked_label(const QString &label, bool has_media, const QString &marker,
                     const QString &space);

// The lower-cased suffix of a file name, from its last dot on; a name whose only
// dot is its first character has none.
QString name_suffix(const QString &file_name);

// True for the MIDI tree's notes files (".txt" or ".text", in any case), whose text
// goes to the Command Output in place of a play request.
bool is_notes_file(const QString &file_name);

} // namespace tw_left_panel

class TW_Left_Panel : public QWidget {
    Q_OBJECT
public:
    // Builds the two sections and registers the panel's names on the Store's bus
    // (its three tables register theirs between the seventh and the eighth). A
    // second panel on the same bus is refused by the bus (BusError); no bus is a
    // TracedError.
    explicit TW_Left_Panel(QWidget *parent = nullptr);

    // Each points its tree at the folder; the folder itself is not an item. The root
    // is not checked: one that names no folder gives an empty tree.
    void set_music_root(const QString &root);
    void set_audio_root(const QString &root);
    void set_midi_root(const QString &root);
    void set_chordpro_root(const QString &root);
    void set_jjazz_root(const QString &root);

    // Re-roots all five trees from the five root settings.
    void update_browsers_root();
    // The Media Info view shows the HTML; an empty text empties it.
    void show_file_info(const QString &html);
    // The title-media tables and their tab markers, from the PDF handler's lists.
    void update_meta_current_audio(const QVariant &rows);
    void update_meta_current_midi(const QVariant &rows);
    void update_audio_of_tab(const QVariant &rows);
    void update_midi_of_tab(const QVariant &rows);
    // Shows the "TOC / Media Data" section with the tab of that LT identifier; an
    // identifier of the other section or of no tab leaves its inner tab as it was.
    void select_left_tab(const QVariant &tab_id);

    // The page of the tab of that LT identifier; an unknown identifier prints its
    // error line and gives nullptr.
    QWidget *getTabWidgetFromId(int tab_id) const;

    // The widgets, for the window and the tests.
    QTabWidget *sections() const { return m_sections; }
    QTabWidget *browser_tabs() const { return m_browser_tabs; }
    QTabWidget *title_tabs() const { return m_title_tabs; }
    // The tree and the model of a browser tab (LT::Browse_Music ... LT::Browse_JJazz),
    // nullptr for another identifier.
    QTreeView *tree(int tab_id) const;
    QFileSystemModel *model(int tab_id) const;
    // The folder a browser tree lists (its model's root path).
    QString root(int tab_id) const;
    TableOfContents *toc() const { return m_toc; }
    AudioOfTitle *audio_of_title() const { return m_audio_of_title; }
    MidiOfTitle *midi_of_title() const { return m_midi_of_title; }
    QTextBrowser *file_info() const { return m_file_info; }

private:
    struct Browser {
        QTreeView *tree = nullptr;
        QFileSystemModel *model = nullptr;
    };
    // A tab's inner tab widget and its position there.
    struct TabPlace {
        QTabWidget *tabs = nullptr;
        int pos = 0;
    };

    void build_pages();
    void add_browser(int tab_id, const QString &object_name);
    void set_root(int tab_id, const QString &root);
    void on_browser_clicked(int tab_id, const QModelIndex &index);
    void show_notes_file(const QString &path);
    void update_marker(int tab_id, const QString &marker, const QVariant &rows);

    SigMan *m_bus = nullptr;
    QTabWidget *m_sections = nullptr;
    QTabWidget *m_browser_tabs = nullptr;
    QTabWidget *m_title_tabs = nullptr;
    std::array<Browser, 5> m_browsers{};
    TableOfContents *m_toc = nullptr;
    AudioOfTitle *m_audio_of_title = nullptr;
    MidiOfTitle *m_midi_of_title = nullptr;
    QTextBrowser *m_file_info = nullptr;
    QHash<int, QWidget *> m_tab_widgets;
    QHash<int, TabPlace> m_tab_texts;
};
