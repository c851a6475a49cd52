/*
 * Keeps a bus on which named signals reach named slots. Signals and slots are registered first,
 * connect() then joins them by name, and an emission runs the joined slots one after another
 * within the emitting call. Registration and connection also store the text of their caller, from
 * which show_lines() builds its listing. Names lead through hash indexes to positions in vectors,
 * so lookup is by name while the vectors keep registration order. Failures of an emission go
 * through fail(), which relies on the nesting depth that emit_checked() counts.
 */
#include "core/SignalManager.h"

#include "core/tw_io.h"

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const QString separator = QString(60, u'-');

QString pad(const QString &text, int width)
{
    // The last argument turns truncation off: a name longer than the width stays whole and pushes
    // the later columns to the right.
    return text.leftJustified(width, u' ', false);
}

// "type: <type>, value: <text>" of a failure.
QString failure_text(std::exception_ptr failure)
{
    try {
        // Rethrowing is how the type behind an exception_ptr becomes visible to the handlers
        // below.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return u"type: "_s % tw_errors::type_name(e) % u", value: "_s % tw_errors::printed_text(e);
    } catch (...) {
        return u"type: unknown exception, value: "_s;
    }
}

} // namespace

QString BusSlot::description() const
{
    // A function f with parameters a and b reads "f(a, b)"; without parameters it reads "f()".
    return function_name % u"("_s % parameters.join(u", "_s) % u")"_s;
}

BusSlot BusSlot::of(const QString &function_name, std::function<void()> fn)
{
    // The empty parameter list gives the slot an arity of 0, so deliver() passes it no arguments,
    // whatever the signal carries.
    return {function_name, {}, [fn = std::move(fn)](const QVariantList &) { fn(); }};
}

BusSlot BusSlot::of(const QString &function_name, const QStringList &parameters,
                    std::function<void(const QVariantList &)> fn)
{
    // The number of parameter names matters beyond display: connect() takes it as the count of
    // arguments the slot receives.
    return {function_name, parameters, std::move(fn)};
}

SigMan::SigMan() = default;
SigMan::~SigMan() = default;

QString SigMan::caller_text(const std::source_location &caller)
{
    const tw_errors::FunctionName parts = tw_errors::function_name(caller);
    if (!parts.method)
        return parts.name % u"()"_s;
    return parts.file % u" -> "_s % parts.cls % u"()."_s % parts.name % u"()"_s;
}

// Differs from caller_text() in the arrow alone, which has no spaces around it here.
QString SigMan::emit_caller_text(const std::source_location &caller)
{
    const tw_errors::FunctionName parts = tw_errors::function_name(caller);
    if (!parts.method)
        return parts.name % u"()"_s;
    return parts.file % u"->"_s % parts.cls % u"()."_s % parts.name % u"()"_s;
}

void SigMan::print(const QString &line) const
{
    // A bound m_out replaces stdout rather than adding to it.
    if (m_out) {
        m_out(line);
        return;
    }
    tw_io::print_line(stdout, line);
}

// The signal is held by pointer and not owned here, so it must live as long as emissions or
// connections can reach it. The duplicate check comes before any change, so a refused name leaves
// the registry as it was.
void SigMan::register_signal(const QString &signal_name, BusSignal *signal, QObject *widget,
                             std::source_location caller)
{
    Q_UNUSED(widget);
    if (m_signal_index.contains(signal_name))
        throw BusError(u"ERROR: At register_signal() '"_s % signal_name %
                       u"' already registered"_s);
    const QString text = caller_text(caller);
    if (m_verbose)
        print(u"Register Signal: "_s % pad(signal_name, 45) % u" "_s % text);
    // The index takes the size before the append, which is the position the new entry is about to
    // get.
    m_signal_index.insert(signal_name, m_signals.size());
    m_signals.emplace_back(signal_name, SigData{signal, text});
}

void SigMan::register_signal(const QString &signal_name, PayloadKinds kinds,
                             std::source_location caller)
{
    // Checked here as well as in the other overload, so that a duplicate name throws before a
    // signal is added to m_owned_signals.
    if (m_signal_index.contains(signal_name))
        throw BusError(u"ERROR: At register_signal() '"_s % signal_name %
                       u"' already registered"_s);
    // Each signal has its own heap allocation, so the pointer registered below stays valid when
    // this vector grows.
    m_owned_signals.push_back(std::make_unique<BusSignal>(std::move(kinds)));
    register_signal(signal_name, m_owned_signals.back().get(), nullptr, caller);
}

bool SigMan::sig_registered(const QString &signal_name) const
{
    return m_signal_index.contains(signal_name);
}

void SigMan::register_slot(const QString &slot_name, BusSlot slot, std::source_location caller)
{
    if (m_slot_index.contains(slot_name))
        throw BusError(u"ERROR: At register_slot() '"_s % slot_name % u"' already registered"_s);
    const QString text = caller_text(caller);
    // Must be taken before the slot is moved into m_slots below.
    const QString fcn = slot.description();
    if (m_verbose)
        print(u"Register Slot:   "_s % pad(slot_name, 45) % u" "_s % pad(fcn, 35) % u" "_s % text);
    m_slot_index.insert(slot_name, m_slots.size());
    m_slots.emplace_back(slot_name, SlotData{std::move(slot), fcn, text});
}

// Both names must be registered already. Joining the same pair twice is not refused: it adds a
// second delivery, and the slot then runs twice per emission.
void SigMan::connect(const QString &signal_name, const QString &slot_name,
                     std::source_location caller)
{
    const QString text = caller_text(caller);
    const auto sig = m_signal_index.constFind(signal_name);
    if (sig == m_signal_index.constEnd())
        throw BusError(u"ERROR: At connect(): Signal '"_s % signal_name % u"' not registered."_s);
    const auto slot = m_slot_index.constFind(slot_name);
    if (slot == m_slot_index.constEnd())
        throw BusError(u"ERROR: At connect(): Slot '"_s % slot_name % u"' not registered."_s);
    if (m_verbose)
        print(u"Connect:         "_s % signal_name % u" -> "_s % slot_name);

    const BusSlot &target = m_slots[*slot].second.slot;
    // The delivery carries the call and its arity, so an emission needs no lookup of slots by
    // name.
    m_signals[*sig].second.signal->m_deliveries.push_back(
        {target.call, static_cast<qsizetype>(target.parameters.size())});

    // This second record, by name, serves the listing; deliver() does not read it.
    auto conn = m_connection_index.constFind(signal_name);
    if (conn == m_connection_index.constEnd()) {
        conn = m_connection_index.insert(signal_name, m_connections.size());
        m_connections.emplace_back(signal_name, std::vector<ConnData>{});
    }
    m_connections[*conn].second.push_back({slot_name, text});
}

void SigMan::emit_signal(const QString &signal_name, const QVariantList &args,
                         std::source_location caller)
{
    emit_checked(signal_name, args, &caller);
}

// Returns false once the hook has taken the failure; otherwise it does not return but throws.
bool SigMan::fail(std::exception_ptr failure)
{
    // Inside a slot the failure unwinds to the outermost emission, which stops with
    // it; only there it goes to the hook, so no exception leaves the bus into Qt's
    // event loop once a hook is bound.
    if (m_depth > 0 || !m_error_hook)
        std::rethrow_exception(failure);
    m_error_hook(failure);
    return false;
}

// Returns true when the slots and the recording have finished, false when the hook took a failure.
// A null caller stands for an emission from emit_and_schedule_next().
bool SigMan::emit_checked(const QString &signal_name, const QVariantList &args,
                          const std::source_location *caller)
{
    const auto sig = m_signal_index.constFind(signal_name);
    if (sig == m_signal_index.constEnd()) {
        return fail(std::make_exception_ptr(BusError(u"ERROR: At emit(): Signal '"_s % signal_name %
                                                     u"' not registered in SigMan."_s)));
    }
    if (m_verbose) {
        print(u"Emit: "_s % pad(signal_name, 40) % u" "_s %
              (caller ? emit_caller_text(*caller) : u"emit_and_schedule_next()"_s));
    }
    // Fetched before the slots run, because a slot may register signals and so move the entries of
    // m_signals.
    BusSignal *signal = m_signals[*sig].second.signal;
    ++m_depth;
    try {
        deliver(*signal, args);
        // Reached after the slots have returned, so an emission with a throwing slot is not
        // recorded.
        if (m_rfd)
            do_record(signal_name, args);
    } catch (const BusError &) {
        // The depth has to drop before fail() reads it. In a nested emission it goes from 2 to 1
        // and the failure is rethrown; in the outermost it goes from 1 to 0 and the hook gets it.
        // A BusError passes unchanged, so an outer emission does not wrap it again.
        --m_depth;
        return fail(std::current_exception());
    } catch (const ExitRequest &) {
        --m_depth;
        return fail(std::current_exception());
    } catch (...) {
        --m_depth;
        const std::exception_ptr failure = std::current_exception();
        return fail(
            std::make_exception_ptr(BusError(u"ERROR: emit() failed, "_s % failure_text(failure))));
    }
    --m_depth;
    return true;
}

void SigMan::deliver(BusSignal &signal, const QVariantList &args)
{
    // A slot may connect further slots to this signal while it runs; they take part
    // from the next emission on.
    const size_t count = signal.m_deliveries.size();
    for (size_t i = 0; i < count; ++i) {
        // A copy, since a connect() made by the running slot may reallocate m_deliveries.
        const BusSignal::Delivery delivery = signal.m_deliveries[i];
        // Fits the arguments to the slot: with arity 2, three arguments are cut to the first two,
        // and a single one is followed by an invalid QVariant.
        QVariantList taken = args.mid(0, delivery.arity);
        while (taken.size() < delivery.arity)
            taken << QVariant();
        delivery.call(taken);
    }
}

QStringList SigMan::show_lines() const
{
    QStringList lines;
    lines << separator;
    lines << u"Registered signal count: "_s % QString::number(m_signals.size());
    lines << u"Registered slot count: "_s % QString::number(m_slots.size());
    lines << QString();

    // Sorting pointers leaves m_connections in its own order, on which the positions in
    // m_connection_index depend.
    std::vector<const std::pair<QString, std::vector<ConnData>> *> connected;
    for (const auto &entry : m_connections)
        connected.push_back(&entry);
    std::sort(connected.begin(), connected.end(),
              [](const auto *a, const auto *b) { return a->first < b->first; });

    lines << separator;
    lines << u"Connection count by signal:"_s;
    for (const auto *entry : connected)
        lines << u"   "_s % entry->first % u": "_s % QString::number(entry->second.size());
    lines << QString();

    lines << separator;
    lines << u"Connection by signal:"_s;
    for (const auto *entry : connected) {
        const SigData &sig = m_signals[m_signal_index.value(entry->first)].second;
        lines << pad(entry->first, 45) % u" "_s % sig.caller;
        for (const ConnData &conn : entry->second) {
            const SlotData &slot = m_slots[m_slot_index.value(conn.slot_name)].second;
            // Four spaces and a width of 41 match the 45 of the signal line above, so the second
            // columns line up.
            lines << u"    "_s % pad(conn.slot_name, 41) % u" "_s % pad(slot.fcn, 35) % u" "_s %
                         conn.caller;
        }
        lines << QString();
    }
    lines << QString();
    // The section keeps its two empty lines when nothing is connected.
    if (connected.empty())
        lines << QString();

    const auto by_caller = [&lines](const QString &title, const auto &table) {
        lines << separator;
        lines << title;
        lines << QString();
        // The map sorts the callers by text, while the names under a caller keep their
        // registration order.
        std::map<QString, QStringList> groups;
        for (const auto &[name, data] : table)
            groups[data.caller] << name;
        for (const auto &[caller, names] : groups) {
            lines << u"  "_s % caller;
            for (const QString &name : names)
                lines << u"    "_s % name;
            lines << QString();
        }
        lines << QString();
    };
    by_caller(u"Signal registration By caller:"_s, m_signals);
    by_caller(u"Slot registration By caller:"_s, m_slots);
    return lines;
}

void SigMan::show() const
{
    for (const QString &line : show_lines())
        print(line);
}

// Unlike fail(), this does not rethrow when no hook is bound: the failure ends as text on stderr,
// and an exit request is reported there without being carried out.
void SigMan::report_failure(std::exception_ptr failure) const
{
    if (m_error_hook) {
        m_error_hook(failure);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ExitRequest &request) {
        tw_io::print_line(stderr, u"ERROR: exit request "_s % QString::number(request.status) %
                                      u" outside the entry"_s);
    } catch (const std::exception &e) {
        tw_io::print_lines(stderr, tw_errors::guard_lines(e));
    } catch (...) {
        tw_io::print_line(stderr, u"ERROR: unknown failure"_s);
    }
}
