#pragma once

// Listens to one signal of the bus as a slot of its own would: it registers a slot
// named after the signal and the spy ("spy_<signal>_<address>", so that two spies
// may hear one signal) with `arity` parameters, connects it and keeps the arguments
// of every emission in order. `also` runs at each emission, in the emitting call
// (a test that looks at the state of the code under test at that moment).
//
//     BusSpy pages(bus, u"sig_pdf_page_changed"_s);
//     ...
//     QCOMPARE(pages.calls, (QList<QVariantList>{{2}, {3}}));

#include "core/SignalManager.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <utility>

namespace tw_test {

class BusSpy {
public:
    QList<QVariantList> calls;

    BusSpy(SigMan &bus, const QString &signal, int arity = 1,
           std::function<void(const QVariantList &)> also = {})
    {
        QStringList parameters;
        for (int i = 0; i < arity; ++i)
            parameters << QStringLiteral("arg%1").arg(i);
        const QString slot = QStringLiteral("spy_") + signal + QStringLiteral("_") +
                             QString::number(reinterpret_cast<quintptr>(this), 16);
        bus.register_slot(
            slot,
            BusSlot::of(slot, parameters, [this, also = std::move(also)](const QVariantList &args) {
                calls << args;
                if (also)
                    also(args);
            }));
        bus.connect(signal, slot);
    }
    BusSpy(const BusSpy &) = delete;
    BusSpy &operator=(const BusSpy &) = delete;

    qsizetype count() const { return calls.size(); }
    // The first argument of each emission, for one-value signals.
    QVariantList firsts() const
    {
        QVariantList out;
        for (const QVariantList &args : calls)
            out << args.value(0);
        return out;
    }
};

} // namespace tw_test
