#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <utility>
#include <vector>

// The main-tab identifiers, in tab order; a tab's position in the bar equals its
// identifier.
namespace MT {
enum Id : int {
    SetList = 0,
    Browser = 1,
    Viewer = 2,
    Index = 3,
    Files = 4,
    Audio = 5,
    Midi = 6,
    Chord = 7,
    JJazz = 8,
    YouTube = 9,
    Reports = 10,
    Edit = 11,
    IMgmt = 12,
    Results = 13,
};
inline constexpr int count = 14;
// Tab labels by identifier.
QString label(int id);
} // namespace MT

// The left-panel tab identifiers. Section 1 holds the five media browsers, section 2
// the table of contents and the media of the title shown.
namespace LT {
enum Id : int {
    Browse_Music = 0,
    Browse_Audio = 1,
    Browse_Midi = 2,
    Browse_Chord = 3,
    Browse_JJazz = 4,
    TOC = 5,
    Audio_of_Title = 6,
    Midi_of_Title = 7,
    File_Info = 8,
};
inline constexpr int count = 9;

struct Tab {
    int section; // 1 or 2
    int id;
    const char16_t *title;
    int pos; // position within its section's bar
};
// One record per tab, in ascending identifier order.
const std::array<Tab, count> &TabList();
} // namespace LT

// The program's constants. Load values are computed once when the record is made;
// run-time members (Me, Fullword_Available) are added with set().
class Const {
public:
    Const();

    // Build and platform.
    bool Frozen = false;
    QString Package_Type;
    QString Package_Sub_Type;
    QString Package_Data_Directory;
    QString Platform;

    // Names, titles and version.
    QString TW_Program_Name;
    QString TW_Short_Title;
    QString TW_Long_Title;
    QString TW_SubTitle;
    QString TW_SubSubTitle;
    QString TW_Desktop;
    QString TW_Maker;
    QString TW_Copyright;
    QString Version;
    QString Hostname;

    // Standard locations.
    QString stdConfig;
    QString Confdir;
    QString Datadir;
    QString stdApplication;

    // Compiled-in resources.
    QString TW_Icon_ICO;
    QString TW_Icon_PNG;
    QString TW_Splash_Image;
    QString DocFile;
    QString QuickStartFile;
    QString ConfigurationFile;
    QString confPrototype;
    QString License;

    // File and folder names.
    QString Config_File;
    QString Settings_Config_File;
    QString Setlist_File;
    QString audioFileIndexFile;
    QString Canonical2File;
    QString Example_Canonical2File;
    QString Icon_File_ICO;
    QString Icon_File_PNG;
    QString Canonical_Dir;
    QString Index_Source_Dir;
    QStringList Bundled_Directories;
    QString Local2Canon_File;
    QString Local_Book_Names_File;
    QString Sheet_Offsets_File;
    QString Proto_Local2Canon;
    QString Proto_Sheet_Offsets;
    QString Proto_Canonical2File;
    QString SqLite_DB_File;
    QString MySql_DB;

    // Media types and panel widths.
    QStringList audioFileTypes;
    int leftPanelWidth = 0;
    int metaDataPanelWidth = 0;

    // Styles and appearances. system_styles comes from the widgets side at
    // graphical start-up and stays empty in a command run.
    QStringList system_styles;
    QStringList Appearances_TW;
    QStringList Appearances_DS;
    QStringList Appearances;

    QStringList MacExtraPaths;

    // Status bar and markers.
    QString Button_Audio;
    QString Button_Midi;
    QString Button_Full;
    QString Marker_Audio;
    QString Marker_Midi;
    QString Marker_Space;

    // MIDI playback modes.
    QString Midi_BI;
    QString Midi_Ext;
    QString Midi_Tim;
    QString Midi_FS;
    QString Midi_FS_BI;

    // Adds or replaces a run-time member.
    void set(const QString &name, const QVariant &value);
    // A member by name, load values and run-time members alike; invalid if absent.
    QVariant get(const QString &name) const;
    bool has(const QString &name) const;
    // Every member, sorted by name by character code.
    std::vector<std::pair<QString, QVariant>> members() const;
    // The lines of show(): name right-aligned in 25 columns, " : ", the value.
    QStringList show_lines() const;
    void show() const;

    // Texts of values as show() writes them.
    static QString value_text(const QVariant &v);

private:
    std::vector<std::pair<QString, QVariant>> load_members() const;
    std::vector<std::pair<QString, QVariant>> m_runtime;
};

namespace tw_constants {
// The directory that holds the running executable, read from /proc/self/exe so it
// works before the application object exists.
QString executable_dir();
QString executable_path();
// Puts the widget styles that Qt offers into system_styles, in Qt's order. The
// graphical start-up calls it (core/tw_constants_ui.cpp, with the widgets); a
// command run has no styles to offer and leaves the list empty.
void fill_system_styles(Const &constants);
// True for an installed program, false in a build tree (which has a marker file
// beside the executable).
bool installed();
// The package data folder (the constants' Package_Data_Directory): the variable
// TARNWICK_PACKAGE_DATA when it is set, else beside the executable in a build tree
// or under the installed prefix.
QString package_data_directory();
} // namespace tw_constants
