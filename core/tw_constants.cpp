/*
 * Supplies the program's fixed names, titles, file names and tab tables, and works out where the
 * package data lies from the place of the executable. The Const constructor fills the members in
 * numbered steps, some of which rest on earlier ones. Values set by name at run time are kept
 * apart in m_runtime and take precedence over the constants in get, has and members. The listing
 * goes from members through show_lines to show.
 */
#include "core/tw_constants.h"

#include "core/fb_version.h"
#include "core/tw_io.h"
#include "core/tw_style.h"
#include "core/tw_value_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace MT {

QString label(int id)
{
    // The position in this list is the tab's identifier, so id 5 gives "Audio". A tab added or
    // moved among the MT identifiers needs the same change here, or the labels after it shift.
    static const std::array<const char16_t *, count> labels = {
        u"Set List",         u"Cover Browser", u"Music Viewer", u"Music Index",
        u"Music Files",      u"Audio",         u"MIDI",         u"ChordPro",
        u"JJazzLab",         u"YouTube",       u"Reports",      u"Edit Canonical->File",
        u"Index Management", u"Command Output"};
    // Checked before the cast below: as a size_t, -1 would become a huge index far outside the
    // array.
    if (id < 0 || id >= count)
        return {};
    return QString::fromUtf16(labels[static_cast<size_t>(id)]);
}

} // namespace MT

namespace LT {

// The reference is to a function-local static, built on the first call, so it stays valid for
// callers that keep it.
const std::array<Tab, count> &TabList()
{
    // The last number starts again at 0 when the first one changes from 1 to 2, so it is a
    // position within its group and not in the whole array. Some labels hold a line break, which a
    // comparison by text must include.
    static const std::array<Tab, count> tabs = {{
        {1, Browse_Music, u"Music", 0},
        {1, Browse_Audio, u"Audio", 1},
        {1, Browse_Midi, u"MIDI", 2},
        {1, Browse_Chord, u"ChordPro", 3},
        {1, Browse_JJazz, u"JJazzLab", 4},
        {2, TOC, u"Table of\nContents", 0},
        {2, Audio_of_Title, u"Audio of\nTitle", 1},
        {2, Midi_of_Title, u"Midi of\nTitle", 2},
        {2, File_Info, u"Media\nInfo", 3},
    }};
    return tabs;
}

} // namespace LT

namespace {

// Name of the marker file that the build writes beside the executable in a build
// tree; an installed program has none.
constexpr auto devtree_marker = u"tarnwick_qt.devtree";

} // namespace

namespace tw_constants {

QString executable_path()
{
    // On Linux this link leads to the running program whatever the working directory or the
    // command name was. canonicalFilePath resolves symbolic links, so a program started through a
    // link still finds the files beside the real executable.
    return QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
}

QString executable_dir()
{
    return QFileInfo(executable_path()).absolutePath();
}

bool installed()
{
    // The absence of the marker is what counts as installed. If the marker is deleted from a build
    // tree, the package data is looked for in the share directory instead.
    return !QFileInfo::exists(executable_dir() % u'/' % QString::fromUtf16(devtree_marker));
}

QString package_data_directory()
{
    // The environment variable wins over both layouts. Set but empty, it counts as not set; a
    // relative path is resolved against the working directory at the time of the call.
    const QString override_dir = qEnvironmentVariable("TARNWICK_PACKAGE_DATA");
    if (!override_dir.isEmpty())
        return QDir(override_dir).absolutePath();
    // An executable in /opt/demo/bin gives /opt/demo/share/tarnwick_qt/package-data. cleanPath
    // removes the ".." as text only, which is right here because the executable's directory has
    // already had its links resolved.
    if (installed())
        return QDir::cleanPath(executable_dir() % u"/../share/tarnwick_qt/package-data"_s);
    return executable_dir() % u"/package-data"_s;
}

} // namespace tw_constants

namespace {

// Decided when the program is compiled; exactly one of the returns is built in.
QString platform_name()
{
#if defined(Q_OS_WIN)
    return u"Windows"_s;
#elif defined(Q_OS_MACOS)
    return u"MacOS"_s;
#elif defined(Q_OS_LINUX)
    return u"Linux"_s;
#else
    return u"Unknown"_s;
#endif
}

QString first_location(QStandardPaths::StandardLocation kind)
{
    // Qt puts the user's writable directory first and the system-wide ones after it, so the first
    // entry is the one to write to. An empty list gives an empty string, which callers must
    // expect.
    const QStringList dirs = QStandardPaths::standardLocations(kind);
    return dirs.isEmpty() ? QString() : dirs.first();
}

} // namespace

// Making a Const also has an effect outside the object: it sets the application name for the whole
// process. The steps must keep their order where a later one reads an earlier member, as
// TW_Desktop and setApplicationName read TW_Program_Name.
Const::Const()
{
    // 1. Kind of build.
    Frozen = tw_constants::installed();
    Package_Type = Frozen ? u"Installed Package"_s : u"Development"_s;
    Package_Sub_Type = u"NA"_s;
    Package_Data_Directory = tw_constants::package_data_directory();

    // 2. Platform.
    Platform = platform_name();

    // 3. Names and titles.
    TW_Program_Name = u"tarnwick_qt"_s;
    TW_Short_Title = u"Tarnwick Qt Lite"_s;
    TW_Long_Title = u"Tarnwick Musician's Assistant - Qt Lite Version"_s;
    TW_SubTitle = u"Let's hear how it goes"_s;
    TW_SubSubTitle = u"A Fake Book Librarian"_s;
    TW_Desktop = TW_Program_Name % u".desktop"_s;
    TW_Maker = u"The Tarnwick developers"_s;
    TW_Copyright = u"Copyright \u00a9 2026 The Tarnwick developers"_s;

    // 4. Host name, exactly as the system reports it.
    Hostname = QSysInfo::machineHostName();

    // 5. Version.
    Version = QString::fromLatin1(fb_version::version) % u" build "_s %
              QString::number(fb_version::build);

    // 6. The application name names the standard folders, so it comes first.
    QCoreApplication::setApplicationName(TW_Program_Name);

    // 7. Standard locations.
    stdConfig = first_location(QStandardPaths::AppConfigLocation);
    Datadir = first_location(QStandardPaths::AppDataLocation);
    stdApplication = first_location(QStandardPaths::ApplicationsLocation);
    // A copy, so a later change to Confdir leaves stdConfig at the standard place.
    Confdir = stdConfig;

    // 8. Resources, file names, media types.
    TW_Icon_ICO = u":/Icons/Saxophone_64.ico"_s;
    // Paths that begin with ":/" lie in Qt's resource system inside the program. Qt's file classes
    // can open them, but an external program cannot.
    TW_Icon_PNG = u":/Icons/Saxophone_64.png"_s;
    TW_Splash_Image = u":/Images/splash-piano-hori-640-mixed-case.png"_s;
    DocFile = u":/Documentation/tarnwick.pdf"_s;
    QuickStartFile = u":/Documentation/quickstart.pdf"_s;
    ConfigurationFile = u":/Documentation/configuration.pdf"_s;
    confPrototype = u":/tarnwick.conf.proto"_s;
    License = u":/Documentation/License.txt"_s;

    // From here on the names are bare, without a directory; the user of each one has to put the
    // right folder in front.
    Config_File = u"tarnwick_qt.conf"_s;
    Settings_Config_File = u"tarnwick_qt.settings.conf"_s;
    Setlist_File = u"Setlist.json"_s;
    audioFileIndexFile = u"Audio-Index.json.gz"_s;
    Canonical2File = u"Canonical2File.txt"_s;
    Example_Canonical2File = u"Example-Canonical2File.txt"_s;
    Icon_File_ICO = u"Saxophone_64.ico"_s;
    Icon_File_PNG = u"Saxophone_64.png"_s;
    Canonical_Dir = u"Canonical"_s;
    Index_Source_Dir = u"Index-Sources"_s;
    // "Canonical" and "Index-Sources" repeat the values of Canonical_Dir and Index_Source_Dir, so
    // a rename has to be made in both places.
    Bundled_Directories = {u"Book-Lists"_s, u"Canonical"_s, u"Index-Sources"_s, u"YouTube-Index"_s};
    Local2Canon_File = u"Local2Canon.txt"_s;
    Local_Book_Names_File = u"Local-Book-Names.txt"_s;
    Sheet_Offsets_File = u"Sheet-Offsets.txt"_s;
    Proto_Local2Canon = u"Proto-Local2Canon.txt"_s;
    Proto_Sheet_Offsets = u"Proto-Sheet-Offsets.txt"_s;
    Proto_Canonical2File = u"Proto-Canonical2File.txt"_s;
    SqLite_DB_File = u"Tarnwick.db"_s;
    MySql_DB = u"Tarnwick"_s;

    // Each suffix has its dot and is in lower case, so a file's suffix must be brought to that
    // form before it is compared. The MIDI suffixes are part of the list too.
    audioFileTypes = {u".mp3"_s,  u".fla"_s, u".flac"_s, u".mpc"_s, u".ape"_s,
                      u".ogg"_s,  u".wav"_s, u".aif"_s,  u".m4a"_s, u".wma"_s,
                      u".aiff"_s, u".mp4"_s, u".mid"_s,  u".midi"_s};
    leftPanelWidth = 335;
    metaDataPanelWidth = 250;

    // 9./10. Styles and appearances.
    Appearances_TW = tw_style::getThemeNames();
    Appearances_DS = {u"QDark"_s, u"QLight"_s};
    // Joined last, because it copies both lists as they are now; the program's own themes come
    // before the other two.
    Appearances = Appearances_TW + Appearances_DS;

    // 11. The rest.
    MacExtraPaths = {u"/opt/homebrew/bin"_s,
                     u"/opt/local/bin"_s,
                     u"/usr/local/bin"_s,
                     u"/usr/bin"_s,
                     u"/bin"_s,
                     u"/usr/sbin"_s,
                     u"/sbin"_s,
                     u"/Library/Apple/usr/bin"_s};
    Button_Audio = u"Audio"_s;
    Button_Midi = u"Midi"_s;
    Button_Full = u"Zoom"_s;
    // Audio and MIDI share one character, so the marker's text alone does not tell which is meant.
    // Marker_Space is an em space, which does not compare equal to an ordinary blank.
    Marker_Audio = u"\u25cf"_s;
    Marker_Midi = u"\u25cf"_s;
    Marker_Space = u"\u2003"_s;
    Midi_BI = u"Built-in Player"_s;
    Midi_Ext = u"Ext MIDI Player"_s;
    Midi_Tim = u"Ext Timidity"_s;
    Midi_FS = u"Ext FluidSynth"_s;
    Midi_FS_BI = u"Ext FluidSynth Conversion, Built-in Player"_s;
}

// The link between a member and its name is written by hand: a new constant without a row here
// cannot be found by get or has and is not listed. The table is built anew on each call, so it
// shows the members' present values.
std::vector<std::pair<QString, QVariant>> Const::load_members() const
{
    return {
        {u"Appearances"_s, Appearances},
        {u"Appearances_DS"_s, Appearances_DS},
        {u"Appearances_TW"_s, Appearances_TW},
        {u"Bundled_Directories"_s, Bundled_Directories},
        {u"Button_Audio"_s, Button_Audio},
        {u"Button_Full"_s, Button_Full},
        {u"Button_Midi"_s, Button_Midi},
        {u"Canonical2File"_s, Canonical2File},
        {u"Canonical_Dir"_s, Canonical_Dir},
        {u"Confdir"_s, Confdir},
        {u"Config_File"_s, Config_File},
        {u"ConfigurationFile"_s, ConfigurationFile},
        {u"Datadir"_s, Datadir},
        {u"DocFile"_s, DocFile},
        {u"Example_Canonical2File"_s, Example_Canonical2File},
        {u"Frozen"_s, Frozen},
        {u"Hostname"_s, Hostname},
        {u"Icon_File_ICO"_s, Icon_File_ICO},
        {u"Icon_File_PNG"_s, Icon_File_PNG},
        {u"Index_Source_Dir"_s, Index_Source_Dir},
        {u"License"_s, License},
        {u"Local2Canon_File"_s, Local2Canon_File},
        {u"Local_Book_Names_File"_s, Local_Book_Names_File},
        {u"MacExtraPaths"_s, MacExtraPaths},
        {u"Marker_Audio"_s, Marker_Audio},
        {u"Marker_Midi"_s, Marker_Midi},
        {u"Marker_Space"_s, Marker_Space},
        {u"Midi_BI"_s, Midi_BI},
        {u"Midi_Ext"_s, Midi_Ext},
        {u"Midi_FS"_s, Midi_FS},
        {u"Midi_FS_BI"_s, Midi_FS_BI},
        {u"Midi_Tim"_s, Midi_Tim},
        {u"MySql_DB"_s, MySql_DB},
        {u"Package_Data_Directory"_s, Package_Data_Directory},
        {u"Package_Sub_Type"_s, Package_Sub_Type},
        {u"Package_Type"_s, Package_Type},
        {u"Platform"_s, Platform},
        {u"Proto_Canonical2File"_s, Proto_Canonical2File},
        {u"Proto_Local2Canon"_s, Proto_Local2Canon},
        {u"Proto_Sheet_Offsets"_s, Proto_Sheet_Offsets},
        {u"QuickStartFile"_s, QuickStartFile},
        {u"Setlist_File"_s, Setlist_File},
        {u"Settings_Config_File"_s, Settings_Config_File},
        {u"Sheet_Offsets_File"_s, Sheet_Offsets_File},
        {u"SqLite_DB_File"_s, SqLite_DB_File},
        {u"TW_Copyright"_s, TW_Copyright},
        {u"TW_Desktop"_s, TW_Desktop},
        {u"TW_Icon_ICO"_s, TW_Icon_ICO},
        {u"TW_Icon_PNG"_s, TW_Icon_PNG},
        {u"TW_Long_Title"_s, TW_Long_Title},
        {u"TW_Maker"_s, TW_Maker},
        {u"TW_Program_Name"_s, TW_Program_Name},
        {u"TW_Short_Title"_s, TW_Short_Title},
        {u"TW_Splash_Image"_s, TW_Splash_Image},
        {u"TW_SubSubTitle"_s, TW_SubSubTitle},
        {u"TW_SubTitle"_s, TW_SubTitle},
        {u"Version"_s, Version},
        {u"audioFileIndexFile"_s, audioFileIndexFile},
        {u"audioFileTypes"_s, audioFileTypes},
        {u"confPrototype"_s, confPrototype},
        {u"leftPanelWidth"_s, leftPanelWidth},
        {u"metaDataPanelWidth"_s, metaDataPanelWidth},
        {u"stdApplication"_s, stdApplication},
        {u"stdConfig"_s, stdConfig},
        {u"system_styles"_s, system_styles},
    };
}

// Never touches the C++ member, even when the name is that of a constant. After set with
// "leftPanelWidth" and 400, get gives 400 while code that reads leftPanelWidth directly still sees
// 335.
void Const::set(const QString &name, const QVariant &value)
{
    for (auto &[key, stored] : m_runtime) {
        if (key == name) {
            // Replacing in place keeps each name in m_runtime once.
            stored = value;
            return;
        }
    }
    m_runtime.emplace_back(name, value);
}

QVariant Const::get(const QString &name) const
{
    // Searched first, so that a value set at run time hides the constant, and the table of
    // constants need not be built when the name is found here.
    for (const auto &[key, stored] : m_runtime) {
        if (key == name)
            return stored;
    }
    for (const auto &[key, stored] : load_members()) {
        if (key == name)
            return stored;
    }
    return {};
}

bool Const::has(const QString &name) const
{
    // A name stored with an invalid QVariant counts as absent here, even if a constant has that
    // name, because get stops at the stored entry. It still appears in members.
    return get(name).isValid();
}

std::vector<std::pair<QString, QVariant>> Const::members() const
{
    auto all = load_members();
    for (const auto &[key, value] : m_runtime) {
        auto it = std::find_if(all.begin(), all.end(),
                               [&key](const auto &item) { return item.first == key; });
        // A run-time value takes over the constant's entry, so that no name is listed twice; a
        // name that is new is added and finds its place in the sort below.
        if (it != all.end())
            it->second = value;
        else
            all.emplace_back(key, value);
    }
    // QString's operator< compares UTF-16 code units, which for these ASCII names
    // is the order of character codes.
    std::sort(all.begin(), all.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    return all;
}

QString Const::value_text(const QVariant &v)
{
    // The listing has always shown an unset constant as nothing, not as None.
    return tw_value_text::text(
        v, {.none = QString(), .containers = tw_value_text::Containers::string_lists});
}

QStringList Const::show_lines() const
{
    QStringList lines;
    // Names are padded on the left to 25 characters so that the colons line up: "Frozen" gets 19
    // blanks. A longer name is not cut, but pushes its own colon to the right.
    for (const auto &[name, value] : members())
        lines << name.rightJustified(25) % u" : "_s % value_text(value);
    return lines;
}

void Const::show() const
{
    tw_io::print_lines(stdout, show_lines());
}
