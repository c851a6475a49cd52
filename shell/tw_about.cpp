/*
 * Gathers the facts on the running program and its machine into one plain-text report, and shows
 * that report and the other Help boxes. get_about_data() reads the Store's constants and
 * configuration, probes the system, and appends section after section to a single Report, whose
 * text do_about() then hands to the window. Each probe turns its own failure into text or an empty
 * value, so one that fails costs an item and not the report. The small boxes build rich text and
 * pass it to info(). The Store may lack constants or configuration, and the code here tests both
 * pointers before use.
 */
#include "shell/tw_about.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QStyle>
#include <QSysInfo>
#include <QTextEdit>
#include <QUuid>
#include <QVBoxLayout>

#include <mupdf/fitz/version.h>

#include <dlfcn.h>
#include <sys/utsname.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace tw_about {

namespace {

// Eight spaces, four more than a section heading gets, so that items stand under their heading.
// path_section() and audio_section() use it as well for lines that are not label and value pairs.
const QString item_indent(8, u' ');

// The report is built as lines; a section is its heading and its items, and one
// empty line stands between two sections.
class Report {
public:
    // The text starts with a newline, so the first heading has an empty line above it even though
    // section() adds none for the first section.
    Report() { m_text = u"\n"_s; }
    void section(const QString &heading)
    {
        // The counter is tested before it is raised: the first section sees 0 and adds nothing,
        // the second sees 1 and adds the empty line. This relies on the text before it ending in a
        // newline, as section(), item() and line() leave it.
        if (m_sections++ > 0)
            m_text += u'\n';
        m_text += u"    "_s % heading % u":\n"_s;
    }
    void item(const QString &label, const QString &value)
    {
        // The label brings its own colon and space; nothing is put between label and value.
        // item("Node: ", "box") gives eight spaces, then "Node: box" and a newline.
        m_text += item_indent % label % value % u'\n';
    }
    void line(const QString &text) { m_text += text % u'\n'; }
    // Adds no newline, unlike line(). A section started after a raw() that ends in mid-line would
    // have its heading run on from that text.
    void raw(const QString &text) { m_text += text; }
    const QString &text() const { return m_text; }

private:
    QString m_text;
    int m_sections = 0;
};

// The fields of uname(), each empty when the call fails.
struct Uname {
    // uname_fields() fills these by position, so their order has to match the order of the values
    // in its return statement. All are strings, and a swap would compile without complaint.
    QString sysname, nodename, release, version, machine;
};

Uname uname_fields()
{
    utsname u{};
    if (::uname(&u) != 0)
        return {};
    return {QString::fromUtf8(u.sysname), QString::fromUtf8(u.nodename),
            QString::fromUtf8(u.release), QString::fromUtf8(u.version),
            QString::fromUtf8(u.machine)};
}

// The processor's name, as /proc/cpuinfo gives it; empty where it gives none.
QString processor_name()
{
    QFile file(u"/proc/cpuinfo"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (line.startsWith(u"model name"_s))
            return line.section(u':', 1).trimmed();
    }
    return {};
}

// The library that the SQLite driver of Qt runs, asked through a connection of its
// own so that the process's database is not touched.
QString sqlite_version()
{
    // A fresh UUID in the name keeps addDatabase() from replacing a connection that is already
    // registered under the same name.
    const QString name = u"tw_about_"_s % QUuid::createUuid().toString(QUuid::Id128);
    QString version;
    {
        // The inner block is needed: db and the query must be destroyed before removeDatabase()
        // runs, because Qt warns of a connection still in use while any copy of it lives. The
        // version is carried out in a string declared outside the block.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        // An in-memory database creates no file, and the version query needs no table.
        db.setDatabaseName(u":memory:"_s);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(u"SELECT sqlite_version()"_s) && query.next())
                version = query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return version.isEmpty() ? u"Not available"_s : version;
}

// The client library that Qt's MySQL driver loads, asked for its version number
// (major * 10000 + minor * 100 + patch).
QString mysql_client_version()
{
    // The libraries are tried in this order and the first that yields a version wins. One that
    // cannot be loaded, or that lacks the function, leads on to the next.
    for (const char *library : {"libmariadb.so.3", "libmysqlclient.so.21"}) {
        void *handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        using Fn = unsigned long (*)();
        auto fn = reinterpret_cast<Fn>(::dlsym(handle, "mysql_get_client_version"));
        QString text;
        if (fn) {
            const unsigned long v = fn();
            // Splits the number into its three parts: 30308 gives 30308 / 10000 = 3, then 303 %
            // 100 = 3, then 30308 % 100 = 8, so "3.3.8". The text is complete before the library
            // is closed, and fn must not be called after that.
            text = QString::number(v / 10000) % u'.' % QString::number(v / 100 % 100) % u'.' %
                   QString::number(v % 100);
        }
        ::dlclose(handle);
        if (!text.isEmpty())
            return text;
    }
    return u"Not available"_s;
}

bool using_mysql()
{
    // The temporary Store is gone after this statement, and only the pointer it gave is used
    // further. With no FB or no database the answer is false, so the report then describes SQLite.
    FB *fb = Store().fb();
    return fb && fb->database() && fb->database()->is_mysql();
}

// Gives the file's modification time in local time, or "Not available for " and the path when the
// file does not exist or the time cannot be formatted.
QString timestamp_of(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return u"Not available for "_s % path;
    const std::time_t t = info.lastModified().toSecsSinceEpoch();
    std::tm local{};
    char buffer[64];
    // strftime() returns 0 when the result does not fit, and the buffer's contents are then
    // undefined, so it is read only after a non-zero result.
    if (!::localtime_r(&t, &local) ||
        std::strftime(buffer, sizeof buffer, "%a, %d-%b-%Y, %H:%M:%S", &local) == 0)
        return u"Not available for "_s % path;
    // The day and month names follow the C locale in force, hence the conversion from the local
    // encoding.
    return QString::fromLocal8Bit(buffer);
}

// Lists a search path with one entry to a line: "/usr/bin:/bin" gives two lines. An unset variable
// reads as an empty string, whose split still yields one empty entry, so the section then holds
// one line of indent alone.
void path_section(Report &report, const QString &variable)
{
    report.section(variable);
    const QString value = QProcessEnvironment::systemEnvironment().value(variable);
    for (const QString &entry : value.split(QDir::listSeparator()))
        report.line(item_indent % entry);
}

// Names the formats in the order given, joined by commas; an empty list gives an empty string. A
// value outside the four named cases becomes "Unknown", so the number of names still equals the
// number of formats.
QString sample_formats_text(const QList<QAudioFormat::SampleFormat> &formats)
{
    QStringList names;
    for (QAudioFormat::SampleFormat f : formats) {
        switch (f) {
        case QAudioFormat::UInt8:
            names << u"UInt8"_s;
            break;
        case QAudioFormat::Int16:
            names << u"Int16"_s;
            break;
        case QAudioFormat::Int32:
            names << u"Int32"_s;
            break;
        case QAudioFormat::Float:
            names << u"Float"_s;
            break;
        default:
            names << u"Unknown"_s;
            break;
        }
    }
    return names.join(u", "_s);
}

QString format_text(const QAudioFormat &format)
{
    // The single format goes through the list function as a list of one, which keeps the names the
    // same in both places. A result reads "Int16, 48000 Hz, 2 channels".
    return sample_formats_text({format.sampleFormat()}) % u", "_s %
           QString::number(format.sampleRate()) % u" Hz, "_s %
           QString::number(format.channelCount()) % u" channels"_s;
}

void audio_section(Report &report, const Const &c)
{
    report.section(u"Audio System"_s);
    report.item(u"Supported file types: "_s, c.audioFileTypes.join(u' '));

    // The device an audio output takes by default. Not through a QAudioOutput: Qt
    // 6.4's GStreamer back end can block for good while making one (seen on a
    // PulseAudio null sink), and the About window would never open.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    report.line(QString());
    report.line(item_indent % u"Audio output device:  "_s);
    const QString deep(12, u' ');
    report.line(deep % u"Id: "_s % QString::fromUtf8(device.id()));
    report.line(deep % u"Description: "_s % device.description());

    report.line(QString());
    report.line(item_indent % u"Available audio devices:"_s);
    const QString deeper(13, u' ');
    for (const QAudioDevice &d : QMediaDevices::audioOutputs()) {
        report.line(deeper % u"id: "_s % QString::fromUtf8(d.id()));
        report.line(deeper % u"description: "_s % d.description());
        report.line(deeper % u"default: "_s % (d.isDefault() ? u"True"_s : u"False"_s));
        report.line(deeper % u"max sample rate: "_s % QString::number(d.maximumSampleRate()));
        report.line(deeper % u"min sample rate: "_s % QString::number(d.minimumSampleRate()));
        report.line(deeper % u"supported formats: "_s %
                    sample_formats_text(d.supportedSampleFormats()));
        report.line(deeper % u"preferred format: "_s % format_text(d.preferredFormat()));
        report.line(QString());
    }

    // Left without a file format or codec, this object puts no limit on the two queries below;
    // setting either would narrow the other's list to what goes with it.
    QMediaFormat formats;
    report.line(item_indent % u"Supported File Formats for Decoding:"_s);
    for (QMediaFormat::FileFormat f : formats.supportedFileFormats(QMediaFormat::Decode))
        report.line(deeper % QMediaFormat::fileFormatName(f) % u" - "_s %
                    QMediaFormat::fileFormatDescription(f));
    report.line(QString());
    report.line(item_indent % u"Supported Codecs for Decoding:"_s);
    for (QMediaFormat::AudioCodec a : formats.supportedAudioCodecs(QMediaFormat::Decode))
        report.line(deep % QMediaFormat::audioCodecName(a) % u" - "_s %
                    QMediaFormat::audioCodecDescription(a));
    report.line(QString());
    // Ends the report with empty lines and an indent, without a final newline. That suits it only
    // as the last section.
    report.raw(u"\n\n    "_s);
}

// The rich text of a box, shown through the shared information box.
void info(const QString &text)
{
    store_hooks::msgInfo(text);
}

} // namespace

// Returns a version or an error text, never an empty error, so callers can print the result as it
// is. The function is looked up at run time, which reports the C library the process is really
// using.
QString get_glibc_version()
{
    void *handle = ::dlopen("libc.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return u"Error retrieving glibc version: "_s % QString::fromLocal8Bit(::dlerror());
    using Fn = const char *(*)();
    auto fn = reinterpret_cast<Fn>(::dlsym(handle, "gnu_get_libc_version"));
    QString text;
    // dlerror() describes the latest failure, so it is read before dlclose() is called. The
    // version string belongs to the library and is likewise copied into text first.
    if (!fn)
        text = u"Error retrieving glibc version: "_s % QString::fromLocal8Bit(::dlerror());
    else
        text = QString::fromUtf8(fn());
    ::dlclose(handle);
    return text;
}

QString get_about_data()
{
    Store store;
    // Stands in when the Store has no constants. It is static, so it is made once and the
    // reference c stays valid for the whole function.
    static const Const fallback;
    const Const *constants = store.constants();
    const Const &c = constants ? *constants : fallback;
    const Config *conf = store.conf();
    // Asked once and used for every database item below, so the client version, storage, and
    // full-word lines agree with each other.
    const bool mysql = using_mysql();
    const QString me = c.get(u"Me"_s).toString();
    const Uname un = uname_fields();
    Report r;

    r.section(u"System"_s);
    r.item(u"Architecture: "_s, QString::number(QSysInfo::WordSize) % u"bit ELF"_s);
    r.item(u"Machine: "_s, un.machine);
    r.item(u"Node: "_s, un.nodename);
    r.item(u"Kernel Type: "_s, QSysInfo::kernelType());
    r.item(u"Platform: "_s, un.sysname % u'-' % un.release % u'-' % un.machine % u"-with-glibc"_s %
                                get_glibc_version());
    r.item(u"Processor: "_s, processor_name());
    r.item(u"Sysname: "_s, un.sysname);
    r.item(u"Release: "_s, un.release);
    r.item(u"Version: "_s, un.version);
    r.item(u"Original GUI Style: "_s, store.get(u"originalStyle"_s).data().toString());
    r.item(u"glibc version: "_s, get_glibc_version());

    r.section(u"Display"_s);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double logical = screen ? screen->logicalDotsPerInch() : 0.0;
    const double physical = screen ? screen->physicalDotsPerInch() : 0.0;
    r.item(u"Logical: "_s, QString::number(logical, 'f', 2) % u" DPI"_s);
    r.item(u"Physical: "_s, QString::number(physical, 'f', 2) % u" DPI"_s);
    // Physical density as a percentage of logical: 102 against 96 gives 106.25%. Without a screen
    // both are 0, and the test keeps the division from running.
    r.item(u"P/L Ratio: "_s,
           QString::number(logical > 0 ? 100.0 * physical / logical : 0.0, 'f', 2) % u"%"_s);

    r.section(u"C++ and Library Versions"_s);
    r.item(u"Compiler: "_s, QString::fromLatin1(__VERSION__));
    // This is the Qt whose headers were compiled in, while qVersion() below asks the library that
    // is loaded. The two can differ when Qt is a shared library that has been replaced since the
    // build.
    r.item(u"Build Qt Version: "_s, QString::fromLatin1(QT_VERSION_STR));
    r.item(u"Runtime Qt Version: "_s, QString::fromLatin1(qVersion()));
    r.item(u"Sqlite Version: "_s, sqlite_version());
    r.item(u"MuPDF Library Version: "_s, QString::fromLatin1(FZ_VERSION));
    // No client library is loaded unless MySQL is the database in use.
    r.item(u"MySQL Client Version: "_s, mysql ? mysql_client_version() : u"Not applicable"_s);

    r.section(u"Tarnwick"_s);
    r.item(u"Version: "_s, c.Version);
    r.item(u"Run Environment: "_s,
           tw_constants::installed() ? u"Installed package"_s : u"Build tree"_s);
    r.item(u"Package Type: "_s, c.Package_Type);
    r.item(u"Package Sub Type: "_s, c.Package_Sub_Type);
    r.item(u"Settings Directory: "_s, conf ? conf->confdir : QString());
    r.item(u"User Data Directory: "_s, conf ? conf->user_data_directory : QString());
    r.item(u"Package Data Directory: "_s, conf ? conf->package_data_directory : QString());
    r.item(u"Executable: "_s, me % u' ');
    // A build-tree run resolves the program file through any symbolic links. canonicalFilePath()
    // is empty for a file that does not exist; the timestamp then falls back to the unresolved
    // name, and the message can still say which file was meant.
    const QString stamped = tw_constants::installed() ? tw_constants::executable_path()
                                                      : QFileInfo(me).canonicalFilePath();
    r.item(u"Executable Timestamp: "_s, timestamp_of(stamped.isEmpty() ? me : stamped));
    r.item(u"Database: "_s, mysql ? u"MySql"_s : u"SqLite3"_s);
    if (mysql)
        r.item(u"Database Storage: "_s,
               u"'"_s % (conf ? conf->mysql_database : QString()) % u"'"_s);
    else
        r.item(u"Database Storage: "_s,
               u"File: '"_s %
                   (conf ? Config::join_path(conf->user_data_directory, conf->sqlite_database)
                         : QString()) %
                   u"'"_s);
    r.item(u"Fullword: "_s, mysql ? u"Supported by MySql"_s : u"Using LIKE"_s);
    r.item(u"Style: "_s, conf ? conf->val_text(u"style"_s) : QString());
    r.item(u"Theme: "_s, conf ? conf->val_text(u"theme"_s) : QString());

    r.section(u"Qt Standard Locations"_s);
    // The list is in order of priority, and value(0) gives an empty string for an empty list where
    // an index would be out of range.
    const auto first = [](QStandardPaths::StandardLocation where) {
        return QStandardPaths::standardLocations(where).value(0);
    };
    r.item(u"Config: "_s, first(QStandardPaths::AppConfigLocation));
    r.item(u"Data: "_s, first(QStandardPaths::AppDataLocation));
    r.item(u"LocalData: "_s, first(QStandardPaths::AppLocalDataLocation));
    r.item(u"Applications: "_s, first(QStandardPaths::ApplicationsLocation));
    r.item(u"Cache: "_s, first(QStandardPaths::CacheLocation));

    path_section(r, u"PATH"_s);
    path_section(r, u"LD_LIBRARY_PATH"_s);

    r.section(u"Execution"_s);
    r.item(u"Running Executable: "_s, tw_constants::executable_path());
    r.item(u"Argv: "_s, QCoreApplication::arguments().join(u' '));
    r.item(u"Program File: "_s, me);
    r.item(u"Program File Resolved: "_s, QFileInfo(me).canonicalFilePath());

    r.section(u"Qt Icons"_s);
    // The separator carries its own indent: the first path follows the label, and each later one
    // starts a new line after ten spaces.
    r.item(u"Icon Theme Search Paths: "_s,
           QIcon::themeSearchPaths().join(u'\n' % QString(10, u' ')));

    audio_section(r, c);
    return r.text();
}

// Shows the text it is given and gathers nothing itself. The widgets have the dialog as their
// parent and are destroyed with it; the object names let a widget be found by name.
About_Window::About_Window(const QString &text, QWidget *parent) : QDialog(parent)
{
    Store store;
    static const Const fallback;
    const Const *constants = store.constants();
    const Const &c = constants ? *constants : fallback;
    const QIcon icon = store.get(u"icon"_s).object_as<QIcon>();
    setWindowTitle(u"About "_s % c.TW_Short_Title);
    setWindowIcon(icon);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *picture = new QLabel(this);
    picture->setFixedSize(64, 64);
    // An icon may yield a pixmap smaller than asked for; the fixed size of the label keeps the
    // space at 64 by 64 all the same.
    picture->setPixmap(icon.pixmap(64, 64));
    top->addWidget(picture);
    auto *title = new QLabel(c.TW_Long_Title, this);
    title->setObjectName(u"aboutTitle"_s);
    top->addWidget(title);
    top->addStretch();
    layout->addLayout(top);

    auto *version = new QLabel(u"Version: "_s % c.Version, this);
    version->setObjectName(u"aboutVersion"_s);
    layout->addWidget(version);
    auto *copyright = new QLabel(c.TW_Copyright, this);
    copyright->setObjectName(u"aboutCopyright"_s);
    layout->addWidget(copyright);
    auto *licence = new QLabel(QString::fromUtf16(licence_statement), this);
    licence->setObjectName(u"aboutLicense"_s);
    licence->setWordWrap(true);
    layout->addWidget(licence);

    // Left editable, as a text box the user can select in and copy from; nothing
    // typed into it is kept.
    auto *box = new QTextEdit(this);
    box->setObjectName(u"aboutText"_s);
    box->setPlainText(text);
    layout->addWidget(box);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(u"Close"_s, this);
    // accept() ends the exec() in do_about(), after which the window on that function's stack is
    // destroyed.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    resize(1000, 600);
}

void do_about()
{
    // The report is complete before the window is constructed, so a slow probe delays its
    // appearance rather than freezing it once open.
    About_Window window(get_about_data());
    window.exec();
}

void do_about_qt()
{
    QMessageBox::aboutQt(nullptr);
}

void do_license()
{
    const Const *constants = Store().constants();
    // The path is copied, so it outlives the temporary Const used when the Store has none.
    const QString path = constants ? constants->License : Const().License;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The message is shown as rich text, so the path is escaped; a "<" in it would otherwise
        // be taken for a tag.
        info(u"ERROR-DEV: Can't find license file: '"_s % path.toHtmlEscaped() % u"'"_s);
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    info(text);
}

void do_contact()
{
    // Used twice below, as the link's target and as its visible text, so the two cannot differ.
    const QString address = QString::fromUtf16(contact_address);
    info(u"To contact us please go to:<br><br><a href=\""_s % address % u"\">"_s % address %
         u"</a><br><br>If writing about a problem please paste the content of the<br><br>"
         "<i>Help->About Tarnwick</i><br><br>window into the contact form."_s);
}

void do_website()
{
    const QString address = QString::fromUtf16(website_address);
    info(u"Tarnwick Website:<br><br><a href=\""_s % address % u"\">"_s % address % u"</a>"_s);
}

void do_locations()
{
    // Without a configuration both paths are empty and the box still opens, with its labels alone.
    const Config *conf = Store().conf();
    const QString confdir = conf ? conf->confdir : QString();
    const QString datadir = conf ? conf->user_data_directory : QString();
    info(u"<b>Configuration:</b> "_s % confdir.toHtmlEscaped() %
         u"<br><br><b>Data Directory:</b> "_s % datadir.toHtmlEscaped());
}

} // namespace tw_about
