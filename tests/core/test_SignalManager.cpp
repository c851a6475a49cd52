// The named-signal bus: delivery, trace, dump and its fatal misuse errors.

#include "core/SignalManager.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Collects what the bus prints.
struct Printed {
    // Lines stay in print order, and a test that wants to look at one call alone clears the list
    // first.
    QStringList lines;
    // The returned function holds a pointer to this object, so the object must stay in place for
    // as long as the bus may print.
    SigMan::LineSink sink()
    {
        return [this](const QString &line) { lines << line; };
    }
};

BusSlot logging_slot(QStringList &log, const QString &name, const QStringList &params)
{
    // The log is captured by reference and must outlive the emissions. The name is copied, because
    // the parameter is a reference that may be gone by the time the slot runs.
    return BusSlot::of(name, params, [&log, name](const QVariantList &args) {
        QStringList parts;
        for (const QVariant &arg : args)
            parts << (arg.isValid() ? arg.toString() : u"<none>"_s);
        log << name % u"("_s % parts.join(u","_s) % u")"_s;
    });
}

// Registers from inside a member function, so that the dump has a caller with a class to show:
// "Registrar().build()" with its file, against the bare "wire_up()" of the free function below.
class Registrar {
public:
    explicit Registrar(SigMan &bus) : m_bus(bus) {}
    void build()
    {
        // sig_beta goes in before sig_Alpha on purpose. The dump's caller section keeps this
        // order, while its connection sections put sig_Alpha first, so the expected lines can tell
        // the two orders apart.
        m_bus.register_signal(u"sig_beta"_s, &m_beta);
        m_bus.register_signal(u"sig_Alpha"_s, &m_alpha, nullptr);
        m_bus.register_slot(u"slot_one"_s, BusSlot::of(u"one"_s, {u"text"_s}, [](auto &) {}));
    }

private:
    SigMan &m_bus;
    // The bus is given the addresses of these two members, so the Registrar has to live as long as
    // signals are looked up or emitted through the bus.
    BusSignal m_beta{{PayloadKind::Text}};
    BusSignal m_alpha;
};

// Needs Registrar::build() to have run on the same bus, since connecting an unregistered signal or
// slot is a fatal error. The function's name is part of the expected dump.
void wire_up(SigMan &bus)
{
    // Never connected: it counts among the three registered signals and appears under its caller,
    // but has no entry in the connection sections.
    bus.register_signal(u"sig_gamma"_s, PayloadKinds{PayloadKind::Integer});
    bus.register_slot(u"slot_two"_s, BusSlot::of(u"two"_s, [] {}));
    // Made twice to show that a repeated pair is kept: the dump counts 2 for sig_beta and prints
    // the slot's line twice.
    bus.connect(u"sig_beta"_s, u"slot_one"_s);
    bus.connect(u"sig_beta"_s, u"slot_one"_s);
    bus.connect(u"sig_Alpha"_s, u"slot_two"_s);
}

// Gives trace_lines() an emission from outside any class. The trace prints this function's name,
// so renaming it changes an expected line.
void emit_from_free_function(SigMan &bus)
{
    bus.emit_signal(u"sig_traced"_s, {u"x"_s, 2});
}

// Turns a fatal bus error into text that can be compared. An exception of another type is not
// caught here and goes on to the test.
QString message_of(const std::function<void()> &action)
{
    try {
        action();
    } catch (const BusError &e) {
        return QString::fromUtf8(e.what());
    }
    // Stands for "nothing was thrown", so a missing error shows up as a plain difference in the
    // comparison.
    return u"<no error>"_s;
}

} // namespace

// Every test builds its own bus, so none depends on what another registered. The class and method
// names appear in expected trace lines and cannot be renamed alone.
class TestSignalManager : public QObject {
    Q_OBJECT

private slots:
    // Emits one signal to five slots, one of which emits a second signal, and reads order, nesting
    // and argument fitting from a single log.
    void delivery_order_nesting_and_arguments()
    {
        SigMan bus;
        QStringList log;
        bus.register_signal(u"sig_outer"_s, PayloadKinds{PayloadKind::Text, PayloadKind::Integer});
        bus.register_signal(u"sig_inner"_s, PayloadKinds{PayloadKind::Text});
        bus.register_slot(u"slot_a"_s, logging_slot(log, u"a"_s, {u"text"_s, u"n"_s}));
        bus.register_slot(u"slot_none"_s, logging_slot(log, u"none"_s, {}));
        // Logs before and after its own emission, so whatever the inner signal's slots log must
        // land between the two entries. It declares one parameter and so receives "t" without the
        // 7.
        bus.register_slot(u"slot_emits"_s,
                          BusSlot::of(u"emits"_s, {u"text"_s}, [&](const QVariantList &args) {
                              log << u"emits("_s % args.value(0).toString() % u")"_s;
                              bus.emit_signal(u"sig_inner"_s, {u"in"_s});
                              log << u"emits-after"_s;
                          }));
        bus.register_slot(u"slot_inner"_s, logging_slot(log, u"inner"_s, {u"text"_s}));
        bus.register_slot(u"slot_wants_more"_s,
                          logging_slot(log, u"more"_s, {u"text"_s, u"b"_s, u"c"_s}));
        // The same function under a second name.
        bus.register_slot(u"slot_a_again"_s, logging_slot(log, u"a"_s, {u"text"_s, u"n"_s}));

        // The order of these connections is the order of delivery the expected log relies on.
        bus.connect(u"sig_outer"_s, u"slot_a"_s);
        bus.connect(u"sig_outer"_s, u"slot_emits"_s);
        bus.connect(u"sig_outer"_s, u"slot_none"_s);
        bus.connect(u"sig_outer"_s, u"slot_wants_more"_s);
        bus.connect(u"sig_outer"_s, u"slot_a_again"_s);
        bus.connect(u"sig_inner"_s, u"slot_inner"_s);
        bus.connect(u"sig_inner"_s, u"slot_none"_s);

        bus.emit_signal(u"sig_outer"_s, {u"t"_s, 7});
        // The inner emission runs to its end before the outer one goes on; surplus
        // arguments are dropped per slot, missing ones arrive empty.
        const QStringList expected = {u"a(t,7)"_s,           u"emits(t)"_s,    u"inner(in)"_s,
                                      u"none()"_s,           u"emits-after"_s, u"none()"_s,
                                      u"more(t,7,<none>)"_s, u"a(t,7)"_s};
        QCOMPARE(log, expected);

        // A signal without slots emits without effect.
        bus.register_signal(u"sig_lonely"_s, PayloadKinds{});
        log.clear();
        bus.emit_signal(u"sig_lonely"_s);
        QVERIFY(log.isEmpty());
        QVERIFY(bus.sig_registered(u"sig_lonely"_s));
        QVERIFY(!bus.sig_registered(u"sig_nobody"_s));
    }

    // Connections are a list and not a set: connecting a pair again adds a second run and a second
    // dump line.
    void same_pair_twice_runs_twice()
    {
        SigMan bus;
        int runs = 0;
        bus.register_signal(u"sig_x"_s, PayloadKinds{PayloadKind::Object});
        bus.register_slot(u"slot_x"_s, BusSlot::of(u"x"_s, [&] { ++runs; }));
        bus.connect(u"sig_x"_s, u"slot_x"_s);
        bus.connect(u"sig_x"_s, u"slot_x"_s);
        // An invalid variant is accepted for an Object payload, and the slot without parameters
        // simply does not get it.
        bus.emit_signal(u"sig_x"_s, {QVariant()});
        QCOMPARE(runs, 2);
        const QStringList dump = bus.show_lines();
        // The blank after slot_x matters: the same slot is listed once more under its caller, but
        // there the line ends with the name. So the count takes in connection lines alone.
        QCOMPARE(std::count_if(dump.begin(), dump.end(),
                               [](const QString &line) {
                                   return line.startsWith(u"    slot_x "_s) &&
                                          line.contains(u"x()"_s);
                               }),
                 2);
    }

    // The first column is a key into the table of actions in fatal_errors(), and the second is the
    // complete error text.
    void fatal_errors_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("signal twice")
            << u"register_signal"_s << u"ERROR: At register_signal() 'sig_a' already registered"_s;
        // The overload that takes payload kinds must give the same message as the one that takes a
        // signal's address.
        QTest::newRow("owned signal twice")
            << u"register_owned_signal"_s
            << u"ERROR: At register_signal() 'sig_a' already registered"_s;
        QTest::newRow("slot twice")
            << u"register_slot"_s << u"ERROR: At register_slot() 'slot_a' already registered"_s;
        QTest::newRow("connect, signal unknown")
            << u"connect_signal"_s << u"ERROR: At connect(): Signal 'sig_none' not registered."_s;
        // Fixes the order of the checks: the signal is looked up before the slot.
        QTest::newRow("connect, both unknown: the signal is named")
            << u"connect_both"_s << u"ERROR: At connect(): Signal 'sig_none' not registered."_s;
        QTest::newRow("connect, slot unknown")
            << u"connect_slot"_s << u"ERROR: At connect(): Slot 'slot_none' not registered."_s;
        QTest::newRow("emit unknown")
            << u"emit"_s << u"ERROR: At emit(): Signal 'sig_none' not registered in SigMan."_s;
    }

    // Runs one forbidden call on a bus with a working connection, then checks the message, the
    // silence of the trace and that the old connection still delivers.
    void fatal_errors()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        SigMan bus;
        QStringList log;
        BusSignal first{{PayloadKind::Text}};
        bus.register_signal(u"sig_a"_s, &first);
        bus.register_slot(u"slot_a"_s, logging_slot(log, u"first"_s, {u"text"_s}));
        bus.connect(u"sig_a"_s, u"slot_a"_s);
        // Taken before the forbidden call, to be compared with the dump after it.
        const QStringList dump_before = bus.show_lines();

        Printed printed;
        // Switched on after the set-up, so a printed line could only come from the forbidden call.
        bus.set_verbose(true);
        bus.set_output(printed.sink());
        BusSignal second;
        // All the actions are built for every row, but just the one named by the row is run. A row
        // whose key is not in this table makes at() throw std::out_of_range.
        const std::map<QString, std::function<void()>> actions = {
            {u"register_signal"_s, [&] { bus.register_signal(u"sig_a"_s, &second); }},
            {u"register_owned_signal"_s, [&] { bus.register_signal(u"sig_a"_s, PayloadKinds{}); }},
            {u"register_slot"_s,
             [&] { bus.register_slot(u"slot_a"_s, logging_slot(log, u"second"_s, {})); }},
            {u"connect_signal"_s, [&] { bus.connect(u"sig_none"_s, u"slot_a"_s); }},
            {u"connect_both"_s, [&] { bus.connect(u"sig_none"_s, u"slot_none"_s); }},
            {u"connect_slot"_s, [&] { bus.connect(u"sig_a"_s, u"slot_none"_s); }},
            {u"emit"_s, [&] { bus.emit_signal(u"sig_none"_s, {u"x"_s}); }},
        };
        QCOMPARE(message_of(actions.at(action)), message);
        // A refused call prints no trace line and changes no table: the first
        // registration stays in force.
        QVERIFY2(printed.lines.isEmpty(), qPrintable(printed.lines.join(u'\n')));
        bus.set_verbose(false);
        QCOMPARE(bus.show_lines(), dump_before);
        // The log must say "first": had the refused slot replaced the registered one, the entry
        // would be "second()".
        bus.emit_signal(u"sig_a"_s, {u"still"_s});
        QCOMPARE(log, QStringList{u"first(still)"_s});
    }

    // Follows a slot's exception through two nested emissions, first without and then with an
    // error hook, and then an exit request, which is treated differently.
    void throwing_slot_is_reported()
    {
        SigMan bus;
        QStringList log;
        bus.register_signal(u"sig_outer"_s, PayloadKinds{});
        bus.register_signal(u"sig_inner"_s, PayloadKinds{});
        bus.register_slot(u"slot_throws"_s, BusSlot::of(u"throws"_s, [] {
                              throw std::runtime_error("the disk is on fire");
                          }));
        bus.register_slot(u"slot_emits"_s, BusSlot::of(u"emits"_s, [&] {
                              bus.emit_signal(u"sig_inner"_s);
                              log << u"after inner"_s;
                          }));
        bus.register_slot(u"slot_later"_s, logging_slot(log, u"later"_s, {}));
        bus.connect(u"sig_inner"_s, u"slot_throws"_s);
        // slot_emits comes before slot_later, so a later() entry in the log would mean that the
        // emission went on after the failure.
        bus.connect(u"sig_outer"_s, u"slot_emits"_s);
        bus.connect(u"sig_outer"_s, u"slot_later"_s);

        // The text names the slot's own exception, even though it crosses two emissions: the outer
        // one does not wrap the inner one's error again.
        const QString expected =
            u"ERROR: emit() failed, type: std::runtime_error, value: the disk is on fire"_s;
        // Without a hook the failure reaches the caller of the outermost emit, and the
        // rest of the emission does not run.
        QCOMPARE(message_of([&] { bus.emit_signal(u"sig_outer"_s); }), expected);
        // Neither "after inner" nor "later()" was logged, so both the emitting slot and the rest
        // of the outer delivery were cut off.
        QVERIFY(log.isEmpty());

        // With the hook bound nothing is thrown: the hook gets the failure once.
        QStringList reported;
        // The hook gets an exception pointer, so it has to rethrow to read the message. Just
        // BusError is caught, which also checks the type handed over.
        bus.set_error_hook([&](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const BusError &e) {
                reported << QString::fromUtf8(e.what());
            }
        });
        bus.emit_signal(u"sig_outer"_s);
        // One entry for two nested emissions: the inner one does not report by itself.
        QCOMPARE(reported, QStringList{expected});
        QVERIFY(log.isEmpty());
        // Misuse takes the same way as a failing slot: with a hook bound, the unknown signal is
        // reported and not thrown.
        bus.emit_signal(u"sig_none"_s);
        QCOMPARE(reported.last(),
                 u"ERROR: At emit(): Signal 'sig_none' not registered in SigMan."_s);

        // An exit request from a slot passes as it is, to the entry or the hook.
        SigMan plain;
        plain.register_signal(u"sig_quit"_s, PayloadKinds{});
        // ExitRequest must arrive with its type and status intact; wrapped into a BusError it
        // would miss the handler below and its status 3 would be lost.
        plain.register_slot(u"slot_quit"_s, BusSlot::of(u"quit"_s, [] { throw ExitRequest{3}; }));
        plain.connect(u"sig_quit"_s, u"slot_quit"_s);
        // A value no slot asks for, so it stays visible if no exit request arrives.
        int status = -1;
        try {
            plain.emit_signal(u"sig_quit"_s);
        } catch (const ExitRequest &request) {
            status = request.status;
        }
        QCOMPARE(status, 3);
    }

    // Compares whole printed lines, columns included. The caller texts come from this file, class
    // and method, so moving or renaming the test changes them.
    void trace_lines()
    {
        SigMan bus;
        Printed printed;
        bus.set_output(printed.sink());
        // Before the trace is on, nothing is printed.
        bus.register_signal(u"sig_quiet"_s, PayloadKinds{});
        bus.set_verbose(true);
        bus.register_signal(u"sig_traced"_s, PayloadKinds{PayloadKind::Text, PayloadKind::Integer});
        bus.register_slot(u"slot_traced"_s,
                          BusSlot::of(u"traced"_s, {u"name"_s, u"count"_s}, [](auto &) {}));
        bus.connect(u"sig_traced"_s, u"slot_traced"_s);
        bus.emit_signal(u"sig_traced"_s, {u"x"_s, 1});
        // The same signal from a free function: its caller is printed without file or class.
        emit_from_free_function(bus);
        const QStringList expected = {
            u"Register Signal: sig_traced                                    test_SignalManager.cpp -> TestSignalManager().trace_lines()"_s,
            u"Register Slot:   slot_traced                                   traced(name, count)                 test_SignalManager.cpp -> TestSignalManager().trace_lines()"_s,
            u"Connect:         sig_traced -> slot_traced"_s,
            u"Emit: sig_traced                               test_SignalManager.cpp->TestSignalManager().trace_lines()"_s,
            u"Emit: sig_traced                               emit_from_free_function()"_s,
        };
        QCOMPARE(printed.lines, expected);

        // A value longer than its field is never cut.
        printed.lines.clear();
        // 4 + 50 = 54 characters, wider than the name column. The full name must come out,
        // followed by a single blank before the caller.
        const QString long_name = u"sig_"_s % QString(50, u'n');
        bus.register_signal(long_name, PayloadKinds{});
        QCOMPARE(printed.lines.value(0),
                 u"Register Signal: "_s % long_name %
                     u" test_SignalManager.cpp -> TestSignalManager().trace_lines()"_s);
    }

    // Checks the complete dump of a bus filled from two callers, then the form it takes with no
    // connections.
    void dump()
    {
        SigMan bus;
        Registrar registrar(bus);
        registrar.build();
        wire_up(bus);
        Printed printed;
        // Bound after all registrations, and the trace stays off, so the lines hold the dump
        // alone.
        bus.set_output(printed.sink());
        bus.show();
        // The counts follow from the helpers: sig_beta, sig_Alpha and sig_gamma make 3 signals,
        // slot_one and slot_two make 2 slots, and the three connections split into 1 and 2.
        const QStringList expected = {
            u"------------------------------------------------------------"_s,
            u"Registered signal count: 3"_s,
            u"Registered slot count: 2"_s,
            u""_s,
            u"------------------------------------------------------------"_s,
            u"Connection count by signal:"_s,
            u"   sig_Alpha: 1"_s,
            u"   sig_beta: 2"_s,
            u""_s,
            u"------------------------------------------------------------"_s,
            u"Connection by signal:"_s,
            u"sig_Alpha                                     test_SignalManager.cpp -> Registrar().build()"_s,
            u"    slot_two                                  two()                               wire_up()"_s,
            u""_s,
            u"sig_beta                                      test_SignalManager.cpp -> Registrar().build()"_s,
            u"    slot_one                                  one(text)                           wire_up()"_s,
            u"    slot_one                                  one(text)                           wire_up()"_s,
            u""_s,
            u""_s,
            u"------------------------------------------------------------"_s,
            u"Signal registration By caller:"_s,
            u""_s,
            u"  test_SignalManager.cpp -> Registrar().build()"_s,
            u"    sig_beta"_s,
            u"    sig_Alpha"_s,
            u""_s,
            u"  wire_up()"_s,
            u"    sig_gamma"_s,
            u""_s,
            u""_s,
            u"------------------------------------------------------------"_s,
            u"Slot registration By caller:"_s,
            u""_s,
            u"  test_SignalManager.cpp -> Registrar().build()"_s,
            u"    slot_one"_s,
            u""_s,
            u"  wire_up()"_s,
            u"    slot_two"_s,
            u""_s,
            u""_s,
        };
        QCOMPARE(printed.lines, expected);

        // Nothing connected: two empty lines close the connection section.
        SigMan empty;
        const QStringList lines = empty.show_lines();
        const qsizetype at = lines.indexOf(u"Connection by signal:"_s);
        // Four lines are compared: the heading, the two empty lines and the rule of 60 dashes that
        // opens the next section.
        QCOMPARE(lines.mid(at, 4), (QStringList{u"Connection by signal:"_s, QString(), QString(),
                                                QString(60, u'-')}));
    }
};

// No application object is made, so there is no event loop; these tests can do without one because
// slots run inside emit_signal().
QTEST_APPLESS_MAIN(TestSignalManager)
#include "test_SignalManager.moc"
