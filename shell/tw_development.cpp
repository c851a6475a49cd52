/*
 * Runs the developer menu from one row table, which supplies both the menu texts and the lookup by
 * identifier. An entry either acts directly (a dialog, message boxes, a thrown error) or is a dump
 * that prints lines on stdout. For a dump, process_menu_action shows and clears the Command Output
 * tab, swaps the global stdout for a custom stream, runs the dump and swaps back. Each piece
 * written passes through cookie_write to OutputRedirector, which masks the password and emits the
 * text on the Store's bus. The swap is process-wide, so a dump must print through the current
 * value of stdout.
 */
#include "shell/tw_development.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"
#include "shell/tw_about.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMetaMethod>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tw_development {

namespace {

// mask_password both writes this text and splits on it, so it has to equal the mask that the
// settings dumps print.
const QString password_mask = u"********"_s;

// Names what a row does; the row's dump flag decides whether run_dump or run_entry receives the
// value, and each of the two ignores the other's values.
enum class Entry {
    GlobalStore,
    Globals,
    Constants,
    Settings,
    Screens,
    Styles,
    DataDict,
    Palette,
    Splash,
    Children,
    ClassHierarchy,
    Widgets,
    Objects,
    ManagedSignals,
    NativeSignals,
    MessageBox,
    MessageBoxOnce,
    MessageBoxOnceReset,
    DivZero,
};

// One line of the menu. With dump set, the entry runs under the redirection and fills the Command
// Output tab; without it, the entry runs with stdout untouched.
struct EntryRow {
    const char16_t *label; // nullptr: a separator before the next row
    const char16_t *id;
    Entry entry;
    bool dump;
};

const std::vector<EntryRow> &rows()
{
    // Row order is menu order. A separator has neither label nor id, and its Entry value is only a
    // filler: row_of skips rows without an id, so it is never carried out.
    static const std::vector<EntryRow> table{
        {u"Global Store", u"menu-show-global-store", Entry::GlobalStore, true},
        {u"Globals", u"menu-show-globals", Entry::Globals, true},
        {u"Constants", u"menu-show-constants", Entry::Constants, true},
        {u"_Settings", u"menu-show-settings", Entry::Settings, true},
        {u"Screens", u"menu-show-screens", Entry::Screens, true},
        {u"Styles", u"menu-show-styles", Entry::Styles, true},
        {u"Data Dictionary", u"menu-show-datadict", Entry::DataDict, true},
        {u"Palette", u"menu-show-palette", Entry::Palette, true},
        {u"Splash Screen", u"menu-show-splash", Entry::Splash, false},
        {nullptr, nullptr, Entry::Splash, false},
        {u"UI Structure", u"menu-show-children", Entry::Children, true},
        {u"Class Hierarchy", u"menu-show-class-hierarchy", Entry::ClassHierarchy, true},
        {u"Widgets", u"menu-show-widgets", Entry::Widgets, true},
        {u"Named Objects", u"menu-show-objects", Entry::Objects, true},
        {u"Managed Signals", u"menu-show-managed-signals", Entry::ManagedSignals, true},
        {u"Native Signals", u"menu-show-native-signals", Entry::NativeSignals, true},
        {nullptr, nullptr, Entry::Splash, false},
        {u"Message Box", u"menu-show-message-box", Entry::MessageBox, false},
        {u"Message Box Once", u"menu-show-message-box-once", Entry::MessageBoxOnce, false},
        {u"Message Box Once Reset", u"menu-show-message-box-once-reset", Entry::MessageBoxOnceReset,
         false},
        {u"Div-Zero Error", u"menu-show-div-zero", Entry::DivZero, false},
    };
    return table;
}

// The result points into the static table and so stays valid; nullptr means that the identifier
// belongs to no row.
const EntryRow *row_of(const QString &action)
{
    for (const EntryRow &row : rows())
        if (row.id && action == QStringView(row.id))
            return &row;
    return nullptr;
}

// stdout is read anew at each call, so the line goes to whichever stream is installed at that
// moment. A stream pointer saved before the redirection would bypass the tab.
void out(const QString &line)
{
    tw_io::print_line(stdout, line);
}

// A line break inside an object name would split its dump line in two, so it becomes a space.
QString one_line(const QString &name)
{
    QString text = name;
    text.replace(u'\n', u' ');
    return text;
}

// The main window: the application's top-level QMainWindow.
const QObject *main_window()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(widget))
            return widget;
    // Without a main window the two dumps that start from it print nothing.
    return nullptr;
}

// The names of the menu actions' own module that a developer may want to see: the
// addresses the Help boxes link to and the size of this menu.
void show_globals()
{
    out(u"Globals in tw_menu_actions:"_s);
    out(QString());
    const MenuDefinition &menu = development_menu().front();
    // The entry count includes the separators: 19 commands and 2 separators give "&Development (21
    // entries)".
    const std::vector<std::pair<QString, QString>> names{
        {u"contact_address"_s, QString::fromUtf16(tw_about::contact_address)},
        {u"development_menu"_s,
         menu.title % u" ("_s % QString::number(menu.entries.size()) % u" entries)"_s},
        {u"website_address"_s, QString::fromUtf16(tw_about::website_address)},
    };
    for (const auto &[name, value] : names)
        out(name.rightJustified(25) % u" : "_s % value);
}

// A screen named DP-1 of 1920 by 1080 gives "DP-1 (1920, 1080)"; the size is in Qt's
// device-independent pixels.
void show_screens()
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize size = screen->size();
        out(screen->name() % u" ("_s % QString::number(size.width()) % u", "_s %
            QString::number(size.height()) % u")"_s);
    }
}

void show_styles()
{
    out(u"Available styles: "_s % QStyleFactory::keys().join(u", "_s));
    out(u"Current style: "_s % QApplication::style()->objectName());
}

// If the configured picture is missing or cannot be loaded, a dark red area of 600 by 400 takes
// its place, so the dialog always has something to show and a size to take.
void show_splash()
{
    const Const *constants = Store().constants();
    QPixmap picture(constants ? constants->TW_Splash_Image : QString());
    if (picture.isNull()) {
        picture = QPixmap(600, 400);
        picture.fill(Qt::darkRed);
    }
    // The dialog has no parent and deletes itself on closing, so the pointer must not be used
    // after exec() returns.
    auto *dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(dialog);
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    dialog->resize(picture.size());
    dialog->exec();
}

void show_message_boxes()
{
    store_hooks::msgInfo(u"This is an information box"_s);
    store_hooks::msgInfo(u"This is an information box with a very long line. And more data on "
                         "the very long line."_s);
    store_hooks::msgWarn(u"This is an warning box"_s);
    store_hooks::msgCritical(u"This is an critical box"_s);
    store_hooks::msgQuestion(u"This is an question box"_s);
}

// The first two calls share the key test1 but differ in text, which exercises a repeated key. The
// reset entry names test2 and test3 only, so it leaves test1 as it is.
void show_message_boxes_once()
{
    store_hooks::msgInfoOnce(u"test1"_s, u"This is an information box"_s);
    store_hooks::msgInfoOnce(u"test1"_s, u"This is an information box with a very long line. "
                                         "And more data on the very long line."_s);
    store_hooks::msgWarnOnce(u"test2"_s, u"This is an warning box"_s);
    store_hooks::msgCriticalOnce(u"test3"_s, u"This is an critical box"_s);
}

// Runs with stdout already redirected. A part that the Store does not hold (constants, settings,
// bus) makes its dump print nothing instead of being dereferenced.
void run_dump(Entry entry)
{
    Store store;
    switch (entry) {
    case Entry::GlobalStore:
        out(u"Items in global Store()"_s);
        tw_io::print_lines(stdout, store.showItems());
        break;
    case Entry::Globals:
        show_globals();
        break;
    case Entry::Constants:
        if (const Const *c = store.constants())
            c->show();
        break;
    case Entry::Settings:
        if (const Config *conf = store.conf())
            conf->show_settings();
        break;
    case Entry::Screens:
        show_screens();
        break;
    case Entry::Styles:
        show_styles();
        break;
    case Entry::DataDict:
        if (const Config *conf = store.conf())
            conf->show_datadict();
        break;
    case Entry::Palette:
        Config::dump_palette(QApplication::palette());
        break;
    case Entry::Children:
        if (const QObject *window = main_window())
            show_children_recursive(window);
        break;
    case Entry::ClassHierarchy:
        show_class_hierarchy();
        break;
    case Entry::Widgets:
        list_all_widgets();
        break;
    case Entry::Objects:
        if (const QObject *window = main_window())
            show_named_objects(window);
        break;
    case Entry::ManagedSignals:
        if (const SigMan *bus = store.sigman())
            bus->show();
        break;
    case Entry::NativeSignals:
        show_class_signals();
        break;
    default:
        break;
    }
}

// Takes the rows whose dump flag is false. An exception thrown here passes through
// process_menu_action to its caller.
void run_entry(Entry entry)
{
    switch (entry) {
    case Entry::Splash:
        show_splash();
        break;
    case Entry::MessageBox:
        show_message_boxes();
        break;
    case Entry::MessageBoxOnce:
        show_message_boxes_once();
        break;
    case Entry::MessageBoxOnceReset:
        store_hooks::msgOnceReset(u"test2"_s);
        store_hooks::msgOnceReset(u"test3"_s);
        break;
    case Entry::DivZero:
        // Nothing catches this on purpose: the event loop's hook is to be seen at work.
        // A real integer division by zero would be undefined behaviour, and kill the
        // process before any hook.
        throw std::domain_error("integer division by zero (Div-Zero Error of the Development "
                                "menu)");
    default:
        break;
    }
}

} // namespace

// Built once from rows(), in the "label::identifier" form that the menu builder splits again: the
// splash row becomes "Splash Screen::menu-show-splash", and a row without a label becomes "----".
const MenuTable &development_menu()
{
    static const MenuTable table = [] {
        MenuDefinition menu{u"&Development"_s, {}};
        for (const EntryRow &row : rows())
            menu.entries << (row.label ? QString::fromUtf16(row.label) % u"::"_s %
                                             QString::fromUtf16(row.id)
                                       : u"----"_s);
        return MenuTable{menu};
    }();
    return table;
}

// The identifier is looked up before anything visible happens, so an unknown one leaves the tab
// and its text alone and the caller can try elsewhere.
bool process_menu_action(const QString &action)
{
    const EntryRow *row = row_of(action);
    if (!row)
        return false;
    if (!row->dump) {
        run_entry(row->entry);
        return true;
    }
    // The tab is made visible before it is selected, and cleared before the redirection starts.
    // Clearing later would wipe out lines that the dump had already delivered.
    store_hooks::setTabVisible(MT::Results, true);
    store_hooks::selectTab(MT::Results);
    if (SigMan *bus = Store().sigman())
        bus->emit_signal(QString::fromUtf16(core_signals::sig_clear_results));
    // If the dump throws, this object's destructor puts stdout back while the exception passes
    // through.
    StdoutRedirection redirection;
    run_dump(row->entry);
    // Called explicitly because only finish() raises a failed delivery; the destructor would
    // discard it.
    redirection.finish();
    return true;
}

// ---- The redirection --------------------------------------------------------------

namespace {

// The password as the configuration file holds it, wherever it is set. Read from the
// file's data rather than through the settings table, which knows the key only once
// the MySQL login keys have been added to it.
QString configured_password(const fb_ini::Section &section)
{
    // A section's own entries are tried before its subsections, depth first, and the first value
    // that is not empty wins. An empty entry does not end the search.
    for (const fb_ini::Entry &entry : section.entries())
        if (entry.key == u"database_password"_s && !entry.value.isEmpty())
            return entry.value;
    for (const fb_ini::Section &sub : section.sections())
        if (QString found = configured_password(sub); !found.isEmpty())
            return found;
    return {};
}

} // namespace

// Text comes back unchanged when no password is configured. The empty check has to come first,
// since every string contains the empty string.
QString mask_password(const QString &text)
{
    const Config *conf = Store().conf();
    const QString password = conf ? configured_password(conf->config.root) : QString();
    if (password.isEmpty() || !text.contains(password))
        return text;
    // A password that is part of the mask itself (the template's "***") must not eat
    // into the masks the settings dumps already wrote.
    QStringList parts = text.split(password_mask);
    // With the password "***", the text "a ******** b ***" splits into "a " and " b ***"; only the
    // second part changes, and joining gives "a ******** b ********". Replacing in the whole text
    // would have turned the first mask into 18 stars.
    for (QString &part : parts)
        part.replace(password, password_mask);
    return parts.join(password_mask);
}

// Masking happens at this one point, so it covers every dump without the dumps knowing of it. With
// no bus in the Store the text is dropped.
void OutputRedirector::write(const QString &text)
{
    if (SigMan *bus = Store().sigman())
        bus->emit_signal(QString::fromUtf16(core_signals::sig_addto_results),
                         {mask_password(text)});
}

StdoutRedirection::StdoutRedirection() : m_kept(stdout)
{
    // Text still buffered in the kept stream is pushed out first, so that it comes before anything
    // printed during the dump.
    std::fflush(m_kept);
    cookie_io_functions_t functions{};
    // Only the write callback is set, as the stream is opened for writing and there is nothing of
    // its own to close. The cookie is this object, so it must stay at its address while the stream
    // is open; copying is therefore disabled.
    functions.write = &StdoutRedirection::cookie_write;
    m_stream = ::fopencookie(this, "w", functions);
    // If the stream cannot be made, stdout stays as it was: the dump then prints on the ordinary
    // output, and finish() and the destructor have nothing to undo.
    if (!m_stream)
        return;
    // Unbuffered, so that each print of the program (one fwrite) arrives whole, as
    // one piece, however long it is.
    std::setvbuf(m_stream, nullptr, _IONBF, 0);
    stdout = m_stream;
}

// Does the work only if finish() has not, which a null m_stream shows. stdout is put back before
// the stream is closed, so it never points to a closed stream.
StdoutRedirection::~StdoutRedirection()
{
    if (!m_stream)
        return;
    std::fflush(m_stream);
    stdout = m_kept;
    std::fclose(m_stream);
}

// A second call does nothing: the first one nulls m_stream and empties m_failure.
void StdoutRedirection::finish()
{
    if (m_stream) {
        std::fflush(m_stream);
        stdout = m_kept;
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    // This comes last, so that whoever catches the exception already prints on the kept stream.
    // The exchange clears the member before the throw.
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

// Called by the C library for each piece written to the custom stream; self is the object given to
// fopencookie.
ssize_t StdoutRedirection::cookie_write(void *self, const char *bytes, size_t size)
{
    auto *redirection = static_cast<StdoutRedirection *>(self);
    // After a first failure the remaining pieces are dropped but reported as written, so the dump
    // runs to its end and finish() raises that first failure.
    if (redirection->m_failure)
        return static_cast<ssize_t>(size);
    std::FILE *redirected = stdout;
    // Anything printed during the delivery now goes to the kept stream; otherwise it would call
    // this function again for its own output.
    stdout = redirection->m_kept;
    try {
        redirection->m_redirector.write(QString::fromUtf8(bytes, static_cast<qsizetype>(size)));
    } catch (...) {
        redirection->m_failure = std::current_exception();
    }
    stdout = redirected;
    // The full size is returned even after a failure, since a smaller count would put the stream
    // into its error state.
    return static_cast<ssize_t>(size);
}

// ---- The object and class dumps ---------------------------------------------------

void show_children_recursive(const QObject *object, int depth)
{
    // Parents come before their children, indented by three spaces a level. A nameless QLabel at
    // depth 1 begins "   no name Class: QLabel, Widget,".
    QString line(3 * depth, u' ');
    const QString name = object->objectName();
    line += name.isEmpty() ? u"no name"_s : u"Name: "_s % one_line(name) % u", "_s;
    line += u" Class: "_s % QString::fromLatin1(object->metaObject()->className()) % u", "_s;
    if (object->isWidgetType())
        line += u"Widget, "_s;
    line += u' ';
    if (object->isWindowType())
        line += u"Window, "_s;
    out(line);
    for (const QObject *child : object->children())
        show_children_recursive(child, depth + 1);
}

// An object that is not printed (nameless, or with Qt's internal "qt_" prefix) still has its
// children visited and still counts as a level, so the indentation shows the true depth in the
// object tree.
void show_named_objects(const QObject *object, int depth)
{
    const QString name = one_line(object->objectName());
    if (!name.isEmpty() && !name.startsWith(u"qt_"_s))
        out(QString(3 * depth, u' ') % QString::fromLatin1(object->metaObject()->className()) %
            u": "_s % name);
    for (const QObject *child : object->children())
        show_named_objects(child, depth + 1);
}

// dladdr tells which loaded file holds the address of the static meta-object. A null class, or an
// address that lies in no loaded file, counts as not the program's own.
bool is_user_defined_class(const QMetaObject *cls)
{
    static const QString executable = tw_constants::executable_path();
    Dl_info info{};
    if (!cls || ::dladdr(cls, &info) == 0 || !info.dli_fname)
        return false;
    const QString file = QString::fromLocal8Bit(info.dli_fname);
    // The executable's own symbols are reported under its name as it was started.
    return file == executable || QFileInfo(file).canonicalFilePath() == executable;
}

// Lists each class once, before its bases, in the order in which the live objects are met. A class
// without a live object of itself or of a subclass does not appear.
QList<const QMetaObject *> all_qobject_subclasses()
{
    QList<const QMetaObject *> classes;
    QSet<const QMetaObject *> seen;
    const std::function<void(const QObject *)> visit = [&](const QObject *object) {
        for (const QMetaObject *mo = object->metaObject(); mo && !seen.contains(mo);
             mo = mo->superClass()) {
            // The climb stops at the first class already seen, because its bases were added along
            // with it. After a QLabel has given QLabel, QFrame, QWidget and QObject, a QPushButton
            // adds only QPushButton and QAbstractButton.
            seen.insert(mo);
            classes << mo;
        }
        for (const QObject *child : object->children())
            visit(child);
    };
    if (const QObject *app = QCoreApplication::instance())
        visit(app);
    // Top-level widgets are not children of the application object, so they need a walk of their
    // own; the shared set keeps out duplicates.
    for (const QWidget *widget : QApplication::topLevelWidgets())
        visit(widget);
    return classes;
}

namespace {

QList<const QMetaObject *> own_classes()
{
    QList<const QMetaObject *> own;
    for (const QMetaObject *cls : all_qobject_subclasses())
        if (is_user_defined_class(cls))
            own << cls;
    return own;
}

QString class_name(const QMetaObject *cls)
{
    return QString::fromLatin1(cls->className());
}

} // namespace

// Each base is indented two spaces more, and a star marks the program's own classes: for
// TW_Main_TabBar the lines are "* TW_Main_TabBar", then QWidget after 4 spaces and QObject after
// 6.
void print_mro_tree(const QMetaObject *cls)
{
    int indent = 0;
    for (const QMetaObject *mo = cls; mo; mo = mo->superClass(), indent += 2)
        out(QString(indent, u' ') % (is_user_defined_class(mo) ? u"*"_s : u" "_s) % u' ' %
            class_name(mo));
}

void show_class_hierarchy()
{
    for (const QMetaObject *cls : own_classes()) {
        out(u"Class Hierarchy for: "_s % class_name(cls));
        print_mro_tree(cls);
        out(QString());
    }
}

// methodCount() includes inherited methods, so counting from 0 covers the whole chain. Overloads
// and signals with default arguments appear several times under one name, hence the removal of
// duplicates.
QStringList list_all_signals(const QMetaObject *cls)
{
    QStringList names;
    for (int i = 0; i < cls->methodCount(); ++i) {
        const QMetaMethod method = cls->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(method.name());
    }
    names.removeDuplicates();
    names.sort();
    return names;
}

const QMetaObject *get_defining_class(const QString &signal, const QMetaObject *cls)
{
    // Each class is searched from methodOffset(), where its own methods begin, so an inherited
    // signal is credited to the class that declares it: "destroyed" leads to QObject. If a
    // subclass declares the name again, the subclass is found first.
    for (const QMetaObject *mo = cls; mo; mo = mo->superClass())
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (QString::fromLatin1(mo->method(i).name()) == signal)
                return mo;
    return nullptr;
}

void show_class_signals()
{
    for (const QMetaObject *cls : own_classes()) {
        const QStringList signal_names = list_all_signals(cls);
        if (signal_names.isEmpty())
            continue;
        out(QString());
        out(u"Class: "_s % class_name(cls));
        for (const QString &name : signal_names) {
            const QMetaObject *owner = get_defining_class(name, cls);
            // The star tells where a signal was declared, not whose list it is in: under a class
            // of the program, the inherited "destroyed" has no star.
            out(u"  "_s % (owner && is_user_defined_class(owner) ? u"*"_s : u" "_s) % u' ' % name);
        }
    }
}

// Prints class names rather than single widgets, so ten labels of one class give one line.
// allWidgets() also covers nested and hidden widgets.
void list_all_widgets()
{
    out(u"All Widgets in Application:"_s);
    QStringList names;
    for (const QWidget *widget : QApplication::allWidgets())
        names << QString::fromLatin1(widget->metaObject()->className());
    names.removeDuplicates();
    names.sort();
    tw_io::print_lines(stdout, names);
}

} // namespace tw_development
