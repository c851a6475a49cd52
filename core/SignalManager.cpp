#include "core/SignalManager.h"

#include "core/SignalRecorder.h"
#include "core/Store.h"
#include "core/store_hooks.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

const QString separator = QString(60, u'-');

QString pad(const QString &text, int width)
{
    return text.leftJustified(width, u' ', false);
}

// The parts of a caller as the trace names them.
struct CallerParts {
    QString file;
    QString cls;
    QString name;
    bool method = false;
};

// GCC names a function "ret Ns::Class::name(params) const [with T = ...]" and a
// lambda "Class::name(params)::<lambda(...)>". A lambda is named after the function
// it is written in. A qualifier counts as a class when it has a capital letter:
// this program's namespaces are lower case, its classes are not.
CallerParts caller_parts(const std::source_location &caller)
{
    CallerParts parts;
    parts.file = QFileInfo(QString::fromUtf8(caller.file_name())).fileName();
    QString text = QString::fromUtf8(caller.function_name());
    const qsizetype with = text.indexOf(u" [with "_s);
    if (with >= 0)
        text.truncate(with);
    for (qsizetype lambda = text.indexOf(u"::<lambda"_s); lambda >= 0;
         lambda = text.indexOf(u"::<lambda"_s))
        text.truncate(lambda);
    const bool is_static = text.startsWith(u"static "_s);

    // The parameter list of the function: the first "(" outside angle brackets that
    // does not belong to "operator()".
    qsizetype params = -1;
    int angle = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'<')
            ++angle;
        else if (ch == u'>')
            --angle;
        else if (ch == u'(' && angle == 0) {
            if (text.mid(i - 8, 8) == u"operator"_s && text.mid(i, 2) == u"()"_s) {
                ++i;
                continue;
            }
            params = i;
            break;
        }
    }
    QString qualified = params >= 0 ? text.left(params) : text;
    // Drop the return type: the qualified name is the last word outside brackets.
    angle = 0;
    qsizetype word_start = 0;
    for (qsizetype i = 0; i < qualified.size(); ++i) {
        const QChar ch = qualified[i];
        if (ch == u'<')
            ++angle;
        else if (ch == u'>')
            --angle;
        else if (ch == u' ' && angle == 0)
            word_start = i + 1;
    }
    qualified = qualified.mid(word_start);

    QStringList scopes;
    qsizetype from = 0;
    angle = 0;
    for (qsizetype i = 0; i + 1 < qualified.size(); ++i) {
        const QChar ch = qualified[i];
        if (ch == u'<')
            ++angle;
        else if (ch == u'>')
            --angle;
        else if (ch == u':' && qualified[i + 1] == u':' && angle == 0) {
            scopes << qualified.mid(from, i - from);
            from = i + 2;
            ++i;
        }
    }
    scopes << qualified.mid(from);
    parts.name = scopes.takeLast();
    if (!scopes.isEmpty()) {
        QString cls = scopes.last();
        const qsizetype angle_at = cls.indexOf(u'<');
        if (angle_at >= 0)
            cls.truncate(angle_at);
        const bool looks_like_class =
            std::any_of(cls.begin(), cls.end(), [](QChar ch) { return ch.isUpper(); }) &&
            !cls.startsWith(u'{');
        if (looks_like_class && !is_static) {
            parts.cls = cls;
            parts.method = true;
        }
    }
    return parts;
}

QString failure_type(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return tw_errors::type_name(e);
    } catch (...) {
        return u"unknown exception"_s;
    }
}

QString failure_value(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return tw_errors::printed_text(e);
    } catch (...) {
        return QString();
    }
}

QString kind_name(PayloadKind kind)
{
    switch (kind) {
    case PayloadKind::Text:
        return u"text"_s;
    case PayloadKind::Integer:
        return u"integer"_s;
    case PayloadKind::Object:
        return u"any object"_s;
    }
    return QString();
}

bool json_fits(const json &value, PayloadKind kind)
{
    switch (kind) {
    case PayloadKind::Text:
        return value.is_string();
    case PayloadKind::Integer:
        return value.is_number_integer();
    case PayloadKind::Object:
        return true;
    }
    return false;
}

} // namespace

QString BusSlot::description() const
{
    return function_name % u"("_s % parameters.join(u", "_s) % u")"_s;
}

BusSlot BusSlot::of(const QString &function_name, std::function<void()> fn)
{
    return {function_name, {}, [fn = std::move(fn)](const QVariantList &) { fn(); }};
}

BusSlot BusSlot::of(const QString &function_name, const QStringList &parameters,
                    std::function<void(const QVariantList &)> fn)
{
    return {function_name, parameters, std::move(fn)};
}

SigMan::SigMan() = default;
SigMan::~SigMan() = default;

SigMan *SigMan::instance()
{
    Store store;
    if (SigMan *bus = store.sigman())
        return bus;
    // The bus lives as long as the process.
    static SigMan bus;
    store.set_service(u"sigman"_s, &bus);
    return &bus;
}

QString SigMan::caller_text(const std::source_location &caller)
{
    const CallerParts parts = caller_parts(caller);
    if (!parts.method)
        return parts.name % u"()"_s;
    return parts.file % u" -> "_s % parts.cls % u"()."_s % parts.name % u"()"_s;
}

QString SigMan::emit_caller_text(const std::source_location &caller)
{
    const CallerParts parts = caller_parts(caller);
    if (!parts.method)
        return parts.name % u"()"_s;
    return parts.file % u"->"_s % parts.cls % u"()."_s % parts.name % u"()"_s;
}

void SigMan::print(const QString &line) const
{
    if (m_out) {
        m_out(line);
        return;
    }
    std::fputs((line % u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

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
    m_signal_index.insert(signal_name, m_signals.size());
    m_signals.emplace_back(signal_name, SigData{signal, text});
}

void SigMan::register_signal(const QString &signal_name, PayloadKinds kinds,
                             std::source_location caller)
{
    if (m_signal_index.contains(signal_name))
        throw BusError(u"ERROR: At register_signal() '"_s % signal_name %
                       u"' already registered"_s);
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
    const QString fcn = slot.description();
    if (m_verbose)
        print(u"Register Slot:   "_s % pad(slot_name, 45) % u" "_s % pad(fcn, 35) % u" "_s % text);
    m_slot_index.insert(slot_name, m_slots.size());
    m_slots.emplace_back(slot_name, SlotData{std::move(slot), fcn, text});
}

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
    m_signals[*sig].second.signal->m_deliveries.push_back(
        {target.call, static_cast<qsizetype>(target.parameters.size())});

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
    BusSignal *signal = m_signals[*sig].second.signal;
    ++m_depth;
    try {
        deliver(*signal, args);
        if (m_rfd)
            do_record(signal_name, args);
    } catch (const BusError &) {
        --m_depth;
        return fail(std::current_exception());
    } catch (const ExitRequest &) {
        --m_depth;
        return fail(std::current_exception());
    } catch (...) {
        --m_depth;
        const std::exception_ptr failure = std::current_exception();
        return fail(std::make_exception_ptr(
            BusError(u"ERROR: emit() failed, type: "_s % failure_type(failure) % u", value: "_s %
                     failure_value(failure))));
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
        const BusSignal::Delivery delivery = signal.m_deliveries[i];
        QVariantList taken = args.mid(0, delivery.arity);
        while (taken.size() < delivery.arity)
            taken << QVariant();
        delivery.call(taken);
    }
}

double SigMan::now() const
{
    if (m_clock)
        return m_clock();
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count()) /
           1e6;
}

void SigMan::do_record(const QString &signal_name, const QVariantList &args)
{
    const double time = now();
    json record = json::object();
    record["delta"] = time - m_start;
    record["signal_name"] = signal_name.toStdString();
    json array = json::array();
    for (const QVariant &arg : args)
        array.push_back(signal_recorder::make_json_safe(arg));
    record["args"] = array;
    record["kwargs"] = json::object();
    record["timestamp"] = time;
    const QByteArray line = QByteArray::fromStdString(signal_recorder::json_text(record) + '\n');
    if (m_rfd->write(line) != line.size() || !m_rfd->flush())
        throw RecordWriteError(
            u"writing record file '%1' failed: %2"_s.arg(m_rfd->fileName(), m_rfd->errorString())
                .toStdString());
    m_start = time;
}

bool SigMan::set_record(const QString &record)
{
    m_start = now();
    auto file = std::make_unique<QFile>(record);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        store_hooks::msgWarn(u"ERROR, open record file '"_s % record.toHtmlEscaped() %
                             u"' failed, type: 'QFileDevice::FileError', value: '"_s %
                             file->errorString().toHtmlEscaped() % u"'"_s);
        m_rfd.reset();
        return false;
    }
    m_rfd = std::move(file);
    return true;
}

QStringList SigMan::show_lines() const
{
    QStringList lines;
    lines << separator;
    lines << u"Registered signal count: "_s % QString::number(m_signals.size());
    lines << u"Registered slot count: "_s % QString::number(m_slots.size());
    lines << QString();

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

void SigMan::report_failure(std::exception_ptr failure) const
{
    if (m_error_hook) {
        m_error_hook(failure);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ExitRequest &request) {
        std::fprintf(stderr, "ERROR: exit request %d outside the entry\n", request.status);
    } catch (const std::exception &e) {
        for (const QString &line : tw_errors::guard_lines(e))
            std::fputs((line % u'\n').toUtf8().constData(), stderr);
    } catch (...) {
        std::fputs("ERROR: unknown failure\n", stderr);
    }
    std::fflush(stderr);
}

QString SigMan::playback_error(int line, const QString &what) const
{
    return u"ERROR, playback file '"_s % m_playback_path % u"' line "_s % QString::number(line) %
           u": "_s % what;
}

void SigMan::load_signal_log(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BusError(u"ERROR, open playback file '"_s % path % u"' failed: "_s %
                       file.errorString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw BusError(u"ERROR, reading playback file '"_s % path % u"' failed: "_s %
                       file.errorString());

    QList<QByteArray> lines = content.split('\n');
    // The line end of the last record ends a line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    std::vector<PlaybackRecord> records;
    int number = 0;
    for (QByteArray line : lines) {
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        json value;
        try {
            value = json::parse(line.toStdString());
        } catch (const json::exception &e) {
            throw BusError(playback_error(number, u"not a valid JSON record: "_s %
                                                      QString::fromUtf8(e.what())));
        }
        if (!value.is_object())
            throw BusError(playback_error(number, u"not a JSON object"_s));
        const auto member_is = [&value](const char *name, auto test) {
            const auto it = value.find(name);
            return it == value.end() || test(*it);
        };
        if (!member_is("delta", [](const json &j) { return j.is_number(); }))
            throw BusError(playback_error(number, u"'delta' is not a number"_s));
        if (!member_is("signal_name", [](const json &j) { return j.is_string(); }))
            throw BusError(playback_error(number, u"'signal_name' is not a text"_s));
        if (!member_is("args", [](const json &j) { return j.is_array(); }))
            throw BusError(playback_error(number, u"'args' is not an array"_s));
        if (!member_is("kwargs", [](const json &j) { return j.is_object(); }))
            throw BusError(playback_error(number, u"'kwargs' is not an object"_s));

        // The arguments must fit the kinds that the signal of this run declares:
        // a slot is never handed a value of a kind it cannot take.
        const auto name_it = value.find("signal_name");
        if (name_it != value.end()) {
            const QString name = QString::fromStdString(name_it->get<std::string>());
            const auto sig = m_signal_index.constFind(name);
            if (sig != m_signal_index.constEnd()) {
                const PayloadKinds &kinds = m_signals[*sig].second.signal->kinds();
                const auto args_it = value.find("args");
                const json args = args_it == value.end() ? json::array() : *args_it;
                bool ok = args.size() == kinds.size();
                for (size_t i = 0; ok && i < kinds.size(); ++i)
                    ok = json_fits(args[i], kinds[i]);
                if (!ok) {
                    QStringList names;
                    for (PayloadKind kind : kinds)
                        names << kind_name(kind);
                    throw BusError(playback_error(
                        number, u"the arguments "_s %
                                    QString::fromStdString(signal_recorder::json_text(args)) %
                                    u" do not fit signal '"_s % name % u"' ("_s %
                                    names.join(u", "_s) % u")"_s));
                }
            }
        }
        records.push_back({number, std::move(value)});
    }
    m_playback = std::move(records);
}

void SigMan::do_playback(const QString &path)
{
    m_playback_path = path;
    try {
        load_signal_log(path);
    } catch (...) {
        m_playback.clear();
        m_playback_next = -1;
        if (!m_error_hook)
            throw;
        m_error_hook(std::current_exception());
        return;
    }
    schedule_replay(0);
}

void SigMan::schedule_replay(qsizetype index)
{
    if (index >= static_cast<qsizetype>(m_playback.size())) {
        m_playback_next = -1;
        return;
    }
    m_playback_next = index;
    const PlaybackRecord &record = m_playback[static_cast<size_t>(index)];
    const auto delta_it = record.json.find("delta");
    const auto name_it = record.json.find("signal_name");
    if (delta_it == record.json.end() || name_it == record.json.end()) {
        m_playback_next = -1;
        const QString missing = delta_it == record.json.end() ? u"delta"_s : u"signal_name"_s;
        report_failure(std::make_exception_ptr(
            BusError(playback_error(record.line, u"the record has no '"_s % missing % u"'"_s))));
        return;
    }
    // A negative delta (the clock set back while recording) replays at once.
    const double delta = delta_it->get<double>();
    const qint64 delay = std::max<qint64>(0, static_cast<qint64>(std::trunc(delta * 1000.0)));
    const QString name = QString::fromStdString(name_it->get<std::string>());

    signal_recorder::TraceState args_trace;
    const auto args_it = record.json.find("args");
    const QVariant rebuilt = signal_recorder::unsanitize(
        args_it == record.json.end() ? json::array() : *args_it, args_trace);
    const QVariantList args = rebuilt.toList();
    signal_recorder::TraceState kwargs_trace;
    const auto kwargs_it = record.json.find("kwargs");
    // Named arguments have no place in a C++ emission; the system writes none.
    const QVariantMap kwargs =
        signal_recorder::unsanitize(kwargs_it == record.json.end() ? json::object() : *kwargs_it,
                                    kwargs_trace)
            .toMap();

    print(name.rightJustified(35) % u": "_s % pad(args_trace.tag, 20) % u" "_s %
          QString::number(args.size()).rightJustified(3) % u", "_s %
          kwargs_trace.tag.rightJustified(10) % u" "_s %
          QString::number(kwargs.size()).rightJustified(3) % u", "_s %
          QString::number(delay).rightJustified(6) % u" ms"_s);
    if (signal_recorder::value_truth(args_trace.value))
        print(QString(37, u' ') % signal_recorder::value_text(args_trace.value));

    QTimer::singleShot(std::chrono::milliseconds(delay), this, [this, index, name, args] {
        // Runs from the event loop: a failure goes to the hook and ends the replay.
        bool ok = false;
        try {
            ok = emit_checked(name, args, nullptr);
        } catch (...) {
            m_playback_next = -1;
            report_failure(std::current_exception());
            return;
        }
        if (!ok) {
            m_playback_next = -1;
            return;
        }
        schedule_replay(index + 1);
    });
}
