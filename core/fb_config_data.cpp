/*
 * Builds the settings table row by row and answers lookups by key and by field name. Small builder
 * functions fill in the fields that each kind of row needs, and the constructor puts the rows in
 * the order in which the dialog lays them out. The two MySQL login rows wait in a list of their
 * own until update_dict() copies them into the table, so it has to run after the driver record is
 * in the Store and before the table is shown. Lookups scan the table from the top and hand out
 * pointers into it, which last only until the table grows.
 */
#include "core/fb_config_data.h"

#include "core/Store.h"
#include "core/tw_constants.h"

using namespace Qt::StringLiterals;

// Presence is judged from the value: an empty string or a row count of 0 means the entry lacks the
// field. A row made by shown() has rows 0, for example, so has("rows") is false.
bool SettingEntry::has(const QString &field) const
{
    if (field == u"loc")
        return !loc.isEmpty();
    if (field == u"type")
        return !type.isEmpty();
    if (field == u"col")
        return !col.isEmpty();
    // A truth value has no empty state, and false is a real setting here, so the field counts as
    // present in each entry.
    if (field == u"show")
        return true;
    if (field == u"section")
        return !section.isEmpty();
    if (field == u"title")
        return !title.isEmpty();
    if (field == u"ptype")
        return !ptype.isEmpty();
    if (field == u"rows")
        return rows > 0;
    if (field == u"link")
        return !link.isEmpty();
    if (field == u"aux1")
        return !aux1.isEmpty();
    // A flag decides, not the list, so an entry whose choices happen to be empty still counts as
    // having the field.
    if (field == u"aux4")
        return has_aux4;
    if (field == u"aux5")
        return !aux5.isEmpty();
    if (field == u"name")
        return !name.isEmpty();
    // Unknown names end here, and so does "key", which is not among the names tested.
    return false;
}

namespace {

// Builders for the rows of the table, so that each row below reads as one line.
SettingEntry label(const QString &key, const QString &col, const QString &title)
{
    SettingEntry e;
    e.key = key;
    e.loc = u"-"_s;
    // This "L" is the type that is_label() tests; the "L" passed as col means the left column.
    e.type = u"L"_s;
    e.col = col;
    e.show = true;
    // A heading has no stored text, and the dialog handles labels before it looks at the section,
    // so this value is not used to find one.
    e.section = u"Host"_s;
    e.title = title;
    return e;
}

// A "V" row made here directly needs a ptype of "dir", "file" or "none", because the dialog ends
// the program on an empty one. Choice and truth-value rows can leave it out.
SettingEntry shown(const QString &key, const QString &section, const QString &loc,
                   const QString &type, const QString &col, const QString &title,
                   const QString &ptype = {})
{
    SettingEntry e;
    e.key = key;
    e.loc = loc;
    e.type = type;
    e.col = col;
    e.show = true;
    e.section = section;
    e.title = title;
    e.ptype = ptype;
    return e;
}

// Rows above 0 turn a value row into a list, which the dialog tests before ptype, so ptype can
// stay empty. The link must name a root that stands earlier in the table, or be "-": the dialog
// finds it among the fields already laid out, and otherwise offers no chooser.
SettingEntry list(const QString &key, const QString &section, const QString &loc,
                  const QString &col, const QString &title, int rows, const QString &link)
{
    SettingEntry e = shown(key, section, loc, u"V"_s, col, title);
    e.rows = rows;
    e.link = link;
    return e;
}

// The dialog skips these rows, so they need no title or column. The name is given for files that
// lie in a source's folder.
SettingEntry hidden(const QString &key, const QString &section, const QString &loc,
                    const QString &name = {})
{
    SettingEntry e;
    e.key = key;
    e.loc = loc;
    e.type = u"V"_s;
    e.show = false;
    e.section = section;
    e.name = name;
    return e;
}

} // namespace

configDataDict::configDataDict(const Const &c)
{
    // Filled before the rows are built because the MIDI row below takes a copy. A later change to
    // this list does not reach that row.
    midi_playback_select = {c.Midi_BI, c.Midi_Ext, c.Midi_Tim, c.Midi_FS, c.Midi_FS_BI};

    const QString H = u"Host"_s;
    const QString S = u"System"_s;
    const QString Src = u"Source"_s;
    const QString L = u"L"_s;
    const QString R = u"R"_s;
    const QString V = u"V"_s;
    const QString B = u"B"_s;
    const QString C = u"C"_s;
    const QString dir = u"dir"_s;
    const QString file = u"file"_s;
    const QString none = u"none"_s;

    // These four rows carry fields that the builders do not set, so they are completed here and
    // placed by name in the table. The dialog picks the choices of a combo box by which of aux1,
    // aux4 and aux5 is present, so each choice row sets just one.
    SettingEntry style = shown(u"style"_s, S, u"-"_s, C, R, u"Style"_s);
    style.aux1 = u"styles"_s;
    SettingEntry theme = shown(u"theme"_s, S, u"-"_s, C, R, u"Theme"_s);
    theme.aux5 = u"appearances"_s;
    SettingEntry midi = shown(u"midi_playback"_s, S, u"-"_s, C, R, u"MIDI Playback"_s);
    midi.aux4 = midi_playback_select;
    // Must go with aux4: has("aux4") reads only this flag, and without it the dialog would show an
    // empty combo box.
    midi.has_aux4 = true;
    // Not shown in the dialog, although it has a title, a column and a row count; the count also
    // makes is_list() true for it.
    SettingEntry priority = hidden(u"source_priority"_s, S, u"-"_s);
    priority.col = R;
    priority.title = u"Src Priority, top is highest"_s;
    priority.rows = 5;

    // Order matters: each column of the dialog fills from the top in this order, a label heads the
    // rows after it, and a root stands before the lists that link to it, as music_file_root does
    // for three of them.
    settings_dict = {
        label(u"label1"_s, L, u"Media Locations"_s),
        shown(u"music_file_root"_s, H, u"a"_s, V, L, u"Root of music files"_s, dir),
        list(u"music_file_folders"_s, H, u"-"_s, L, u"Folders containing music files"_s, 5,
             u"music_file_root"_s),
        list(u"c2f_editable_music_folders"_s, H, u"-"_s, L,
             u"Folders containing music files\npermitting Canon->File editing"_s, 2,
             u"music_file_root"_s),
        list(u"browser_folders"_s, H, u"-"_s, L, u"Folders to show in Cover Browser"_s, 4,
             u"music_file_root"_s),
        shown(u"audio_file_root"_s, H, u"a"_s, V, L, u"Root of audio files"_s, dir),
        list(u"audio_folders"_s, H, u"-"_s, L, u"Folders containing audio files"_s, 5,
             u"audio_file_root"_s),
        shown(u"midi_file_root"_s, H, u"a"_s, V, L, u"Root of MIDI files"_s, dir),
        list(u"midi_folders"_s, H, u"-"_s, L, u"Folders containing MIDI files"_s, 3,
             u"midi_file_root"_s),
        shown(u"chordpro_file_root"_s, H, u"a"_s, V, L, u"Root of ChordPro files"_s, dir),
        list(u"chordpro_folders"_s, H, u"-"_s, L, u"Folders containing ChordPro files"_s, 3,
             u"chordpro_file_root"_s),
        shown(u"jjazz_file_root"_s, H, u"a"_s, V, L, u"Root of JJazzLab files"_s, dir),
        list(u"jjazz_folders"_s, H, u"-"_s, L, u"Folders containing JJazzLab files"_s, 3,
             u"jjazz_file_root"_s),
        shown(u"soundfont_file"_s, H, u"a"_s, V, L, u"SoundFont file"_s, file),
        label(u"label2"_s, R, u"Names of Files in the Configuration Folder"_s),
        list(u"canonical2file"_s, H, u"c"_s, R, u"Canonical->File map file(s)"_s, 3, u"-"_s),
        shown(u"c2f_editable_map"_s, H, u"c"_s, V, R, u"Editable Canonical->File map file"_s, file),
        shown(u"setlistfile"_s, S, u"c"_s, V, R, u"Setlist file"_s, file),
        label(u"label3"_s, R, u"Random Options"_s),
        shown(u"select_limit"_s, S, u"-"_s, V, R, u"Max number of search results"_s, none),
        shown(u"show_index_mgmt_tabs"_s, S, u"-"_s, B, R, u"Show index management tab"_s),
        shown(u"show_canon2file_tab"_s, S, u"-"_s, B, R, u"Show Edit Canonoical->File tab"_s),
        shown(u"include_titles_missing_file"_s, S, u"-"_s, B, R,
              u"Include titles missing in music files"_s),
        label(u"label4"_s, R, u"Appearance"_s),
        style,
        theme,
        label(u"label5"_s, R, u"External Applications"_s),
        shown(u"raw_index_editor"_s, S, u"-"_s, V, R, u"Text Editor for Raw Index"_s, file),
        shown(u"raw_index_editor_line_num"_s, S, u"-"_s, V, R, u"Text Editor line number option"_s,
              none),
        shown(u"use_external_audio_player"_s, S, u"-"_s, B, R, u"Use external Audio Player"_s),
        shown(u"external_audio_player"_s, S, u"-"_s, V, R, u"Ext Audio Player"_s, file),
        shown(u"external_audio_player_options"_s, S, u"-"_s, V, R, u"Ext Audio Player Options"_s,
              none),
        midi,
        shown(u"external_midi_player"_s, S, u"-"_s, V, R, u"Ext MIDI Player"_s, file),
        shown(u"external_midi_player_options"_s, S, u"-"_s, V, R, u"Ext MIDI Player Options"_s,
              none),
        shown(u"external_youtube_viewer"_s, S, u"-"_s, V, R, u"Ext YouTube Viewer"_s, file),
        shown(u"external_youtube_viewer_options"_s, S, u"-"_s, V, R,
              u"Ext YouTube Viewer Options"_s, none),
        shown(u"musescore_program"_s, S, u"-"_s, V, R, u"MuseScore Executable"_s, file),
        shown(u"chordpro_program"_s, S, u"-"_s, V, R, u"ChordPro Executable"_s, file),
        priority,
        hidden(u"documentation_dir"_s, S, u"i"_s),
        hidden(u"thumbnail_dir"_s, S, u"i"_s),
        hidden(u"music_index_dir"_s, S, u"i"_s),
        hidden(u"canonicals"_s, S, u"i"_s),
        hidden(u"corrections"_s, S, u"i"_s),
        hidden(u"youtube_index"_s, S, u"i"_s),
        hidden(u"audiofile_index"_s, S, u"C"_s),
        hidden(u"audio_file_extensions"_s, S, u"-"_s),
        hidden(u"music_from_image"_s, S, u"-"_s),
        hidden(u"sheetoffsets"_s, Src, u"s"_s, c.Sheet_Offsets_File),
        hidden(u"local2canon"_s, Src, u"s"_s, c.Local2Canon_File),
        hidden(u"localbooknames"_s, Src, u"s"_s, c.Local_Book_Names_File),
        hidden(u"folder"_s, Src, u"f"_s),
        hidden(u"command"_s, Src, u"-"_s),
        hidden(u"src"_s, Src, u"-"_s),
    };

    settings_mysql_dict = {
        shown(u"database_user"_s, S, u"-"_s, V, R, u"Database User"_s, none),
        shown(u"database_password"_s, S, u"-"_s, V, R, u"Database Password"_s, none),
    };

    const QString pad(11, u' ');
    // The first and last strings are spacing around the legend, not location codes; the others are
    // indented by 11 spaces.
    locDef = {
        QString(),
        pad % u"'-' - Return val without any change."_s,
        pad % u"'a' - Absolute, may include ~user expansion."_s,
        pad % u"'c' - Relative to config dir."_s,
        pad % u"'C' - Relative to config dir, prefix filename with hostname."_s,
        pad % u"'i' - Relative to data directory loaded at installation"_s,
        pad %
            u"'s' - Relative to Index_Sources dir under data directory, filename is in data dict, not config file"_s,
        pad % u"'f' - Relative to Index_Sources dir under data directory."_s,
        pad % u"'L' - Label to show in config popup"_s,
        QString(4, u' '),
    };
}

void configDataDict::update_dict()
{
    // The driver entry may be something other than a record, so its kind is tested before the flag
    // is read.
    const Value driver = Store().get(u"driver"_s);
    const bool mysql = driver.is_record() && driver.record()->entry(u"mysql"_s).truth();
    if (!mysql)
        return;
    for (const SettingEntry &e : settings_mysql_dict) {
        // A second call finds both keys and adds nothing. Growing the vector can move its entries,
        // so a pointer from find() or a reference into settings() must not be kept across this
        // call.
        if (!contains(e.key))
            settings_dict.push_back(e);
    }
}

// Returns the first entry with the key, or null for an unknown one. The entry belongs to the
// table, so the caller must not delete it.
const SettingEntry *configDataDict::find(const QString &key) const
{
    for (const SettingEntry &e : settings_dict) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

// Includes the dialog labels ("label1" and so on) and the hidden rows, so a caller that wants only
// stored settings has to filter.
QStringList configDataDict::keys() const
{
    QStringList out;
    for (const SettingEntry &e : settings_dict)
        out << e.key;
    return out;
}
