#pragma once

// Stand-ins for the modules that the application's frame builds or wires but that
// are not written yet. A stand-in registers exactly the bus names of its module,
// with the module's payload kinds and in the module's order, so that the start-up's
// registration and the wiring table run as they will with the real modules. A
// stand-in never does its module's work: the first time one of its slots
// runs in the process, it writes one line saying so into the Command Output (by
// sig_addto_results, without showing, selecting or clearing that tab).
//
// Where each is made, as the real module will be:
//   the main window:           make_object(Main_Menu), parented to the window, and
//                              the menu dispatcher process_menu_action bound in the
//                              Store (store_hooks::set_process_menu_action)
//
// Every name is taken from the Store's bus ("sigman") at construction; the slots
// hold no pointer to their stand-in, so they stay safe to call for as long as the
// bus lives.

#include "core/SignalManager.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tw_standins {

// The modules that have stand-ins, in the order the start-up makes them.
enum class Module {
    Main_Menu,
    MenuActions,
};

// How a module is made: an object of its own, or functions bound in the Store (the
// dispatcher).
enum class Shape { Object, Functions };

// One bus name: a signal when it begins with "sig_" (kinds: its payload), else a
// slot (kinds: what it takes).
struct BusName {
    const char16_t *name;
    PayloadKinds kinds;
    bool is_signal() const;
};

struct ModuleEntry {
    Module module;
    const char16_t *name;  // the real module's name (class or function)
    const char16_t *title; // what the placeholder and the output line call it
    Shape shape;
    std::vector<BusName> names; // in registration order
};

// Every stand-in, in the order of Module.
const std::vector<ModuleEntry> &table();
const ModuleEntry &entry(Module module);
// The table as text, one module a line: its name, its title and its bus names.
QStringList table_lines();

// The line a stand-in's slot writes the first time it runs (ends in "\n").
QString not_built_line(Module module, const QString &what);

// A non-widget stand-in: the main menu.
class StandInObject : public QObject {
    Q_OBJECT
public:
    explicit StandInObject(Module module, QObject *parent = nullptr);
    Module module() const { return m_module; }
    // The main menu adds its menus to the window's menu bar here; not yet.
    void build_menu(QWidget *window) { Q_UNUSED(window); }

private:
    Module m_module;
};

// Throw a TracedError for a module of another shape.
std::unique_ptr<StandInObject> make_object(Module module);

// The menu dispatcher's stand-in, for store_hooks::set_process_menu_action.
void process_menu_action(const QString &action);

} // namespace tw_standins
