#pragma once

// The application-wide signals and the wiring table.
//
// RegisterNonClassSignals holds the 53 signals that no widget owns (table data,
// show and play requests, tab and Command Output control, start and stop notices,
// appearance). There is one per process: make() builds it and registers the 53 on
// the Store's bus, in catalogue order; every later make() returns that same holder
// and registers nothing. The start-up owns it (deletes it before the bus goes) and
// keeps it as the Store member "_sigs", which make() sets.
//
// MakeConnections is the one place where signal names are joined to slot names:
// constructed once, after every registrar (the widgets, the handlers, the key
// filter, the holder, the action slots), it connects the 136 pairs of its table in
// table order. The bus runs a signal's slots in connection order, so the order of a
// signal's rows is the order in which its slots run.

#include "core/SignalManager.h"

#include <QObject>

#include <vector>

class RegisterNonClassSignals : public QObject {
    Q_OBJECT
public:
    struct Signal {
        const char16_t *name;
        PayloadKinds kinds;
    };
    // The catalogue, in registration order.
    static const std::vector<Signal> &catalogue();

    // The holder of the process: made, registered and put in the Store by the first
    // call; the same object from then on, as long as it lives. The caller of the
    // first make() owns it.
    static RegisterNonClassSignals *make();
    // The Store's holder, or nullptr before the first make().
    static RegisterNonClassSignals *instance();

    ~RegisterNonClassSignals() override;
    RegisterNonClassSignals(const RegisterNonClassSignals &) = delete;
    RegisterNonClassSignals &operator=(const RegisterNonClassSignals &) = delete;

    // The signal objects that the bus delivers through, in catalogue order.
    const std::vector<BusSignal> &signal_objects() const { return m_signals; }

private:
    explicit RegisterNonClassSignals(SigMan &bus);

    std::vector<BusSignal> m_signals;
};

class MakeConnections {
public:
    struct Pair {
        const char16_t *signal;
        const char16_t *slot;
    };
    // The 136 pairs, in table order.
    static const std::vector<Pair> &table();

    // Connects every pair on the bus; a name that is not registered is the bus's
    // fatal error, after the rows before it were connected.
    explicit MakeConnections(SigMan &bus);
};
