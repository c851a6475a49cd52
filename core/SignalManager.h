#pragma once

#include <QFile>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <source_location>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/tw_errors.h"

// What one argument of a bus signal carries.
enum class PayloadKind { Text, Integer, Object };
using PayloadKinds = std::vector<PayloadKind>;

// A signal of the bus. Its registrar owns it (or lets the bus own it) and declares
// the kinds of its arguments; the bus appends each connected slot to its delivery
// list and calls them in that order.
class BusSignal {
public:
    BusSignal() = default;
    explicit BusSignal(PayloadKinds kinds) : m_kinds(std::move(kinds)) {}
    const PayloadKinds &kinds() const { return m_kinds; }
    qsizetype delivery_count() const { return static_cast<qsizetype>(m_deliveries.size()); }

private:
    friend class SigMan;
    struct Delivery {
        std::function<void(const QVariantList &)> call;
        qsizetype arity = 0;
    };
    PayloadKinds m_kinds;
    std::vector<Delivery> m_deliveries;
};

// A function registered on the bus under a slot name. It is called with exactly as
// many arguments as it has parameters: surplus arguments of an emission are
// dropped, missing ones are empty QVariants.
struct BusSlot {
    QString function_name;
    QStringList parameters;
    std::function<void(const QVariantList &args)> call;

    // The function's name followed by its parameter list, as the trace shows it.
    QString description() const;

    // A slot that takes no argument.
    static BusSlot of(const QString &function_name, std::function<void()> fn);
    // A slot with named parameters; the function gets one value per parameter.
    static BusSlot of(const QString &function_name, const QStringList &parameters,
                      std::function<void(const QVariantList &args)> fn);
};

// Every misuse of the bus, and a failure while it delivers or records, is one of
// these: a programming error, fatal to the application.
class BusError : public TracedError {
public:
    using TracedError::TracedError;
};

// Writing a record line failed.
class RecordWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The named-signal bus. The process's bus is made by Services and held as the
// Store member "sigman". Signals, slots and connections are registered by name and
// never removed; an emission calls the connected slots synchronously, depth first,
// in connection order. The bus can record every successful emission to a file and
// replay such a file with its timing.
class SigMan : public QObject {
    Q_OBJECT

public:
    // Receives a failure of an outermost emission or of the replay. The graphical
    // application binds its event-loop hook (box, then quit); without a hook the
    // failure is thrown to the caller of the bus.
    using ErrorHook = std::function<void(std::exception_ptr)>;
    // Seconds since the Unix epoch, with fraction.
    using Clock = std::function<double()>;
    // Writes one line of the trace or the dump.
    using LineSink = std::function<void(const QString &line)>;

    SigMan();
    ~SigMan() override;
    SigMan(const SigMan &) = delete;
    SigMan &operator=(const SigMan &) = delete;

    void register_signal(const QString &signal_name, BusSignal *signal, QObject *widget = nullptr,
                         std::source_location caller = std::source_location::current());
    // The same, for a signal that the bus itself holds.
    void register_signal(const QString &signal_name, PayloadKinds kinds,
                         std::source_location caller = std::source_location::current());
    bool sig_registered(const QString &signal_name) const;
    void register_slot(const QString &slot_name, BusSlot slot,
                       std::source_location caller = std::source_location::current());
    // Not QObject::connect: this joins a registered signal name to a registered slot
    // name.
    void connect(const QString &signal_name, const QString &slot_name,
                 std::source_location caller = std::source_location::current());
    // Runs every slot connected to the signal before it returns, then writes the
    // record when recording is on. ("emit" itself is a Qt keyword.)
    void emit_signal(const QString &signal_name, const QVariantList &args = {},
                     std::source_location caller = std::source_location::current());

    void set_verbose(bool verbose) { m_verbose = verbose; }
    bool verbose() const { return m_verbose; }

    // The developer dump.
    QStringList show_lines() const;
    void show() const;

    // Recording and playback (defined in core/SignalRecorder.cpp, beside the record
    // file's conversions).
    // Recording: opens (empties) the file and sets the time base to now. A file that
    // cannot be opened shows the warning box and leaves recording off.
    bool set_record(const QString &record);
    bool recording() const { return m_rfd != nullptr; }
    // Playback: reads and checks the whole file, then replays its records one after
    // another from single-shot timers. A file that cannot be read, an invalid line or
    // a record whose arguments do not fit its signal stops it before anything is
    // replayed.
    void do_playback(const QString &path);
    bool playback_running() const { return m_playback_next >= 0; }

    void set_error_hook(ErrorHook hook) { m_error_hook = std::move(hook); }
    void set_clock(Clock clock) { m_clock = std::move(clock); }
    void set_output(LineSink sink) { m_out = std::move(sink); }
    // Hands a failure to the error hook, or writes it to standard error when none is
    // set; for failures that arrive from the event loop, where nothing may be thrown.
    void report_failure(std::exception_ptr failure) const;

    // Caller texts: "file -> Class().function()" for a method, "function()" otherwise;
    // the emit form writes the arrow without blanks.
    static QString caller_text(const std::source_location &caller);
    static QString emit_caller_text(const std::source_location &caller);

private:
    struct SigData {
        BusSignal *signal = nullptr;
        QString caller;
    };
    struct SlotData {
        BusSlot slot;
        QString fcn;
        QString caller;
    };
    struct ConnData {
        QString slot_name;
        QString caller;
    };
    struct PlaybackRecord {
        int line = 0;
        nlohmann::ordered_json json;
    };

    void print(const QString &line) const;
    // Runs the emission; false when it failed and the failure went to the hook.
    bool emit_checked(const QString &signal_name, const QVariantList &args,
                      const std::source_location *caller);
    void deliver(BusSignal &signal, const QVariantList &args);
    void do_record(const QString &signal_name, const QVariantList &args);
    bool fail(std::exception_ptr failure);
    double now() const;

    void load_signal_log(const QString &path);
    void schedule_replay(qsizetype index);
    QString playback_error(int line, const QString &what) const;

    bool m_verbose = false;
    std::vector<std::pair<QString, SigData>> m_signals;
    QHash<QString, size_t> m_signal_index;
    std::vector<std::pair<QString, SlotData>> m_slots;
    QHash<QString, size_t> m_slot_index;
    std::vector<std::pair<QString, std::vector<ConnData>>> m_connections;
    QHash<QString, size_t> m_connection_index;
    std::vector<std::unique_ptr<BusSignal>> m_owned_signals;
    int m_depth = 0;

    std::unique_ptr<QFile> m_rfd;
    double m_start = 0.0;

    QString m_playback_path;
    std::vector<PlaybackRecord> m_playback;
    qsizetype m_playback_next = -1;

    ErrorHook m_error_hook;
    Clock m_clock;
    LineSink m_out;
};
