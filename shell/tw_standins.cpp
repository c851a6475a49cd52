#include "shell/tw_standins.h"

#include "shell/tw_development.h"

#include "core/Store.h"
#include "core/core_signals.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "shell/shell_signals.h"

using namespace Qt::StringLiterals;

namespace tw_standins {

namespace {

namespace hs = shell_signals;

constexpr PayloadKind T = PayloadKind::Text;

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// Each module's names in its own registration order, with the real payload kinds:
// signals with what they carry, slots with what they take.
const std::vector<ModuleEntry> &entries()
{
    static const std::vector<ModuleEntry> modules = {
        {Module::Main_Menu,
         u"Main_Menu",
         u"Main menu",
         Shape::Object,
         {{hs::sig_menu_action, {T}}}},
        // The dispatcher has no bus name: the menu's action slot (search/tw_actions)
        // calls it through the Store.
        {Module::MenuActions, u"process_menu_action", u"Menu actions", Shape::Functions, {}},
    };
    return modules;
}

// The Store member that remembers which stand-in names have written their line in
// this process.
const QString said_member = u"tw_standins_said"_s;

// Writes the module's line once per name and process. Before the holder of the
// application-wide signals exists there is no Command Output to reach: the line
// waits for the next call.
void say_not_built(Module module, const QString &what)
{
    Store store;
    SigMan *bus = store.sigman();
    const QString addto = text(core_signals::sig_addto_results);
    if (!bus || !bus->sig_registered(addto))
        return;
    QStringList said = store.get(said_member).data().toStringList();
    if (said.contains(what))
        return;
    said << what;
    store.set(said_member, Value(said));
    bus->emit_signal(addto, {not_built_line(module, what)});
}

QString parameter_name(PayloadKind kind)
{
    switch (kind) {
    case PayloadKind::Text:
        return u"text"_s;
    case PayloadKind::Integer:
        return u"number"_s;
    case PayloadKind::Object:
        return u"value"_s;
    }
    return {};
}

QString kinds_text(const PayloadKinds &kinds)
{
    QStringList names;
    for (PayloadKind kind : kinds)
        names << parameter_name(kind);
    return u"("_s % names.join(u", "_s) % u")"_s;
}

SigMan &store_bus()
{
    SigMan *bus = Store().sigman();
    if (!bus)
        throw TracedError(u"The stand-ins need the bus, and the Store holds none"_s);
    return *bus;
}

BusSlot not_built_slot(Module module, const QString &slot_name, const PayloadKinds &kinds)
{
    QStringList parameters;
    for (PayloadKind kind : kinds)
        parameters << parameter_name(kind);
    return BusSlot::of(u"not_built_yet"_s, parameters, [module, slot_name](const QVariantList &) {
        say_not_built(module, slot_name);
    });
}

// Registers the module's names in its order. The bus holds the signals, so a
// stand-in that goes before the bus leaves nothing dangling.
void register_names(Module module)
{
    SigMan &bus = store_bus();
    for (const BusName &name : entry(module).names) {
        if (name.is_signal())
            bus.register_signal(text(name.name), name.kinds);
        else
            bus.register_slot(text(name.name), not_built_slot(module, text(name.name), name.kinds));
    }
}

void check_shape(Module module, Shape shape)
{
    if (entry(module).shape != shape)
        throw TracedError(u"The stand-in of "_s % text(entry(module).name) %
                          u" is not made this way"_s);
}

} // namespace

bool BusName::is_signal() const
{
    return QStringView(name).startsWith(u"sig_");
}

const std::vector<ModuleEntry> &table()
{
    return entries();
}

const ModuleEntry &entry(Module module)
{
    return entries().at(static_cast<size_t>(module));
}

QStringList table_lines()
{
    QStringList lines;
    for (const ModuleEntry &module : entries()) {
        QStringList names;
        for (const BusName &name : module.names)
            names << text(name.name) % kinds_text(name.kinds);
        lines << text(module.name) % u" ("_s % text(module.title) % u"): "_s %
                     (names.isEmpty() ? u"no bus names"_s : names.join(u", "_s));
    }
    return lines;
}

QString not_built_line(Module module, const QString &what)
{
    return text(entry(module).title) % u": not built yet ("_s % what % u" did nothing)\n"_s;
}

StandInObject::StandInObject(Module module, QObject *parent) : QObject(parent), m_module(module)
{
    check_shape(module, Shape::Object);
    setObjectName(text(entry(module).name));
    register_names(module);
}

std::unique_ptr<StandInObject> make_object(Module module)
{
    return std::make_unique<StandInObject>(module);
}

void process_menu_action(const QString &action)
{
    if (tw_development::process_menu_action(action))
        return;
    say_not_built(Module::MenuActions, text(entry(Module::MenuActions).name));
}

} // namespace tw_standins
