/*
 * Turns the arguments of bus emissions into JSON lines and back, and replays such a file against
 * the bus. When recording, do_record passes each argument through make_json_safe, and json_text
 * writes the result as one line. For playback, do_playback loads and checks the file as a whole,
 * then schedule_replay rebuilds one record's arguments with unsanitize, emits them from a timer
 * and arms the next record. m_start carries the time base from one recorded line to the next, and
 * m_playback_next is -1 whenever no replay is running.
 */
#include "core/SignalRecorder.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/getDataNew.h"
#include "core/store_hooks.h"
#include "core/tw_value_text.h"

#include <QBuffer>
#include <QFile>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Calls itself for nested records and make_json_safe for plain data. A record carries no marker in
// the file, so playback rebuilds it as a plain map; an object is reduced to its text.
json value_json(const Value &value)
{
    if (value.is_record()) {
        json out = json::object();
        for (const auto &[key, item] : value.record()->items())
            out[utf8(key)] = value_json(item);
        return out;
    }
    if (value.is_object())
        return utf8(value.text());
    return signal_recorder::make_json_safe(value.data());
}

// One-way form for values that have no JSON counterpart: a QPoint of 3 and 4 is recorded as the
// string "QPoint(3, 4)", and playback hands that string to the slot, not a point.
QString text_form(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return u"QPoint(%1, %2)"_s.arg(p.x()).arg(p.y());
    }
    case QMetaType::QPointF: {
        const QPointF p = value.toPointF();
        return u"QPointF(%1, %2)"_s.arg(p.x()).arg(p.y());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return u"QSize(%1, %2)"_s.arg(s.width()).arg(s.height());
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return u"QRect(%1, %2, %3, %4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    default:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    // Last resort, so that an argument of an unconvertible type still leaves a trace in the
    // record: its type name in angle brackets.
    return u"<"_s % QString::fromUtf8(value.metaType().name()) % u">"_s;
}

// The pointer is borrowed: it stays valid only as long as the variant or another owner keeps the
// stream alive. A QObject that is not a QIODevice gives null, and the caller then tries its other
// conversions.
QIODevice *stream_of(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<ByteStreamPtr>())
        return value.value<ByteStreamPtr>().get();
    if (value.metaType().flags() & QMetaType::PointerToQObject)
        return qobject_cast<QIODevice *>(value.value<QObject *>());
    return nullptr;
}

void append_escaped(std::string &out, const std::string &text)
{
    const QString s = QString::fromStdString(text);
    static const char hex[] = "0123456789abcdef";
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += "\\\"";
            // This continue belongs to the for loop, not the switch: it moves on to the next
            // character, so the general branch below does not write this one a second time.
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        if (u < 0x20 || u > 0x7e) {
            // Characters beyond the first plane come as their two UTF-16 halves,
            // each escaped, which is how JSON writes them.
            out += "\\u";
            out += hex[(u >> 12) & 0xf];
            out += hex[(u >> 8) & 0xf];
            out += hex[(u >> 4) & 0xf];
            out += hex[u & 0xf];
        } else {
            out += static_cast<char>(u);
        }
    }
}

// Defines the exact look of a record line: ", " and ": " as separators, members in insertion
// order, no line breaks. It recurses for arrays and objects.
void write_json(std::string &out, const json &value)
{
    switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
        out += "null";
        return;
    case json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return;
    case json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
    // Reals go through number_text so that the file and the playback trace spell them the same
    // way.
    case json::value_t::number_float:
        out += signal_recorder::number_text(value.get<double>()).toStdString();
        return;
    case json::value_t::string:
        out += '"';
        append_escaped(out, value.get_ref<const std::string &>());
        out += '"';
        return;
    case json::value_t::array: {
        out += '[';
        bool first = true;
        for (const json &item : value) {
            if (!first)
                out += ", ";
            first = false;
            write_json(out, item);
        }
        out += ']';
        return;
    }
    case json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            out += '"';
            append_escaped(out, it.key());
            out += "\": ";
            write_json(out, it.value());
        }
        out += '}';
        return;
    }
    // Binary values have no JSON text, so they are written as null, which keeps the line
    // parseable.
    case json::value_t::binary:
        out += "null";
        return;
    }
}

// The marker must be the boolean true. An object with "__bytesio__": 1 does not count as a stream
// and is rebuilt as an ordinary map.
bool is_true_flag(const json &object, const char *member)
{
    const auto it = object.find(member);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

namespace signal_recorder {

// Gives the stream's bytes as base64 and leaves its read position where it was. The stream must
// not be null.
QString encode_bytesio(QIODevice *stream)
{
    // A sequential device cannot seek, so only what is waiting in it now is taken; peek leaves
    // those bytes for whoever reads the device next.
    if (!stream->isOpen() || stream->isSequential())
        return QString::fromLatin1(stream->peek(stream->bytesAvailable()).toBase64());
    // The content is read from the start because a slot may already have consumed the stream
    // before the record is written: a 10-byte buffer standing at position 10 would otherwise be
    // recorded as empty.
    const qint64 position = stream->pos();
    stream->seek(0);
    const QByteArray bytes = stream->readAll();
    stream->seek(position);
    return QString::fromLatin1(bytes.toBase64());
}

namespace {

// A QVariantMap or QVariantHash as a JSON object, in the container's order.
template <class Map> json json_object(const Map &map)
{
    // Values go back through make_json_safe, so nested maps and lists convert to any depth.
    json out = json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        out[utf8(it.key())] = make_json_safe(it.value());
    return out;
}

} // namespace

// Tries the built-in types first, then the application's own types, and falls back to a text, so
// any argument gives some JSON value. Streams and getDataNew objects get a marker member that
// unsanitize recognises; other types come back as the plain value they were written as.
json make_json_safe(const QVariant &value)
{
    // A null text must stay a JSON string: as null it would fail json_fits for a Text argument on
    // playback. Typed nulls of other kinds go on to the switch, so a null int is recorded as 0.
    if (!value.isValid() || value.isNull()) {
        // A null QString or QByteArray is still text, only an empty one.
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
            return std::string();
        if (!value.isValid())
            return nullptr;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return utf8(value.toString());
    case QMetaType::QChar:
        return utf8(QString(value.toChar()));
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QStringList: {
        json out = json::array();
        for (const QString &s : value.toStringList())
            out.push_back(utf8(s));
        return out;
    }
    case QMetaType::QVariantList: {
        json out = json::array();
        for (const QVariant &item : value.toList())
            out.push_back(make_json_safe(item));
        return out;
    }
    case QMetaType::QVariantMap:
        return json_object(value.toMap());
    case QMetaType::QVariantHash:
        return json_object(value.toHash());
    // Bytes are recorded as UTF-8 text and come back as a QString; base64 is used for streams, not
    // here.
    case QMetaType::QByteArray:
        return utf8(QString::fromUtf8(value.toByteArray()));
    default:
        break;
    }
    // Types registered by the application have no compile-time id, so they cannot be case labels
    // and are compared at run time.
    if (value.metaType() == QMetaType::fromType<DotDictPtr>()) {
        const DotDictPtr record = value.value<DotDictPtr>();
        return record ? value_json(Value(record)) : json(nullptr);
    }
    if (value.metaType() == QMetaType::fromType<Value>())
        return value_json(value.value<Value>());
    if (QIODevice *stream = stream_of(value)) {
        // The member names here must match those that unsanitize looks for, and the flag must be a
        // real boolean.
        json out = json::object();
        out["__bytesio__"] = true;
        out["base64"] = utf8(encode_bytesio(stream));
        return out;
    }
    if (value.metaType() == QMetaType::fromType<getDataNewPtr>()) {
        const getDataNewPtr record = value.value<getDataNewPtr>();
        json attributes = json::object();
        // A null pointer still writes the marker with empty attributes, so playback yields an
        // object without fields instead of an empty variant.
        if (record) {
            for (const auto &[name, field] : record->items())
                attributes[utf8(name)] = make_json_safe(field);
        }
        json out = json::object();
        out["__getdatanew__"] = true;
        out["attributes"] = attributes;
        return out;
    }
    return utf8(text_form(value));
}

// Line breaks inside strings are escaped, so the text is always a single line. The file format of
// one record per line, and the loader's split at line ends, rest on this.
std::string json_text(const json &value)
{
    std::string out;
    write_json(out, value);
    return out;
}

QString number_text(double value)
{
    return tw_value_text::real_text(value);
}

// Rebuilds a variant from JSON and notes in trace what was met last. Nested calls share the same
// trace, so after a container it can describe an inner item instead of the container itself.
QVariant unsanitize(const json &value, TraceState &trace)
{
    // Clears what an earlier item left, so a null or an empty container does not show the value of
    // its predecessor.
    trace.value = QVariant();
    switch (value.type()) {
    case json::value_t::object: {
        if (is_true_flag(value, "__bytesio__")) {
            const auto it = value.find("base64");
            // A missing or non-string "base64" member gives an empty stream, not an error.
            const QByteArray bytes =
                it != value.end() && it->is_string()
                    ? QByteArray::fromBase64(QByteArray::fromStdString(it->get<std::string>()))
                    : QByteArray();
            auto buffer = std::make_shared<QBuffer>();
            buffer->setData(bytes);
            // A slot receives the stream open and at position 0, wherever the original stood when
            // it was recorded.
            buffer->open(QIODevice::ReadOnly);
            trace.tag = u"BytesIO"_s;
            return QVariant::fromValue(ByteStreamPtr(buffer));
        }
        if (is_true_flag(value, "__getdatanew__")) {
            std::vector<std::pair<QString, QVariant>> fields;
            const auto it = value.find("attributes");
            if (it != value.end() && it->is_object()) {
                for (auto field = it->begin(); field != it->end(); ++field)
                    fields.emplace_back(QString::fromStdString(field.key()),
                                        unsanitize(field.value(), trace));
            }
            // Set after the fields, unlike the tags for maps and lists, so the conversion of the
            // fields does not overwrite it.
            trace.tag = u"getDataNew"_s;
            return QVariant::fromValue(getDataNew::from_pairs(fields));
        }
        // Set before the items are converted: a map with members ends up with the tag of what was
        // converted last, and "dict" remains for an empty one.
        trace.tag = u"dict"_s;
        // QVariantMap sorts by key, so the member order of the file is not kept.
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), unsanitize(it.value(), trace));
        return map;
    }
    case json::value_t::array: {
        // The items overwrite this tag: [1, "a"] leaves "str" with the value "a", while [] leaves
        // "list" with no value.
        trace.tag = u"list"_s;
        QVariantList list;
        for (const json &item : value)
            list << unsanitize(item, trace);
        return list;
    }
    case json::value_t::string:
        trace.tag = u"str"_s;
        trace.value = QString::fromStdString(value.get<std::string>());
        return trace.value;
    case json::value_t::boolean:
        trace.tag = u"bool"_s;
        trace.value = value.get<bool>();
        return trace.value;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
        trace.tag = u"int"_s;
        const qint64 n = value.get<std::int64_t>();
        // Whole numbers that fit are given as int, larger ones as qint64: 2147483647 stays an int,
        // 2147483648 does not.
        trace.value = n >= INT_MIN && n <= INT_MAX ? QVariant(static_cast<int>(n)) : QVariant(n);
        return trace.value;
    }
    case json::value_t::number_float:
        trace.tag = u"float"_s;
        trace.value = value.get<double>();
        return trace.value;
    case json::value_t::null:
    case json::value_t::discarded:
    case json::value_t::binary:
        break;
    }
    trace.tag = u"NoneType"_s;
    return QVariant();
}

QString value_text(const QVariant &value)
{
    // A trace value is a plain one (text, truth value, number); reals are written as
    // the record file writes them.
    return tw_value_text::text(
        value, {.containers = tw_value_text::Containers::none, .python_reals = true});
}

// Tells schedule_replay whether the trace value deserves a line of its own. Empty text, false,
// zero and an invalid variant do not. The cases cover the types that unsanitize stores in the
// trace.
bool value_truth(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return !value.toString().isEmpty();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    default:
        return false;
    }
}

} // namespace signal_recorder

// ---------------------------------------------------------------------------
// The bus's record file and its playback. They are members of SigMan, kept here
// beside the conversions of the record file that they use.

namespace {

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

// The Integer test accepts signed and unsigned whole numbers but neither 3.0 nor true. Object
// accepts anything, null included.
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

// A clock set with set_clock takes precedence; otherwise the system time is used, cut to whole
// microseconds.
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
    // Read once, so that "delta", "timestamp" and the new time base agree exactly.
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
    // Flushing per record hands the line over at once, and a write error surfaces at the emission
    // that caused it.
    if (m_rfd->write(line) != line.size() || !m_rfd->flush())
        throw RecordWriteError(
            u"writing record file '%1' failed: %2"_s.arg(m_rfd->fileName(), m_rfd->errorString())
                .toStdString());
    // Moves only after a successful write; the next delta therefore always counts from a line that
    // is really in the file.
    m_start = time;
}

bool SigMan::set_record(const QString &record)
{
    m_start = now();
    auto file = std::make_unique<QFile>(record);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Path and error text are escaped so that characters such as < and & are not taken as
        // markup.
        store_hooks::msgWarn(u"ERROR, open record file '"_s % record.toHtmlEscaped() %
                             u"' failed, type: 'QFileDevice::FileError', value: '"_s %
                             file->errorString().toHtmlEscaped() % u"'"_s);
        // A failed open also ends a recording that was already running, closing its file.
        m_rfd.reset();
        return false;
    }
    // Replacing the pointer destroys the previous QFile, which closes an earlier recording.
    m_rfd = std::move(file);
    return true;
}

// Takes the path from m_playback_path, which do_playback must therefore set before it loads the
// file.
QString SigMan::playback_error(int line, const QString &what) const
{
    return u"ERROR, playback file '"_s % m_playback_path % u"' line "_s % QString::number(line) %
           u": "_s % what;
}

// Collects the records in a local vector and hands them over only after the last line has passed,
// so a BusError halfway leaves m_playback untouched. An empty file gives no records and is no
// error; a blank line between records is one, since it does not parse.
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
        // Accepts files whose lines end in CR LF.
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
        // A missing member passes this test; only a member of the wrong type is refused. A record
        // without "delta" or "signal_name" is reported later, when schedule_replay reaches it.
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
            // An unregistered name is not checked here, so signals must be registered before
            // playback starts for this check to cover them.
            if (sig != m_signal_index.constEnd()) {
                const PayloadKinds &kinds = m_signals[*sig].second.signal->kinds();
                const auto args_it = value.find("args");
                const json args = args_it == value.end() ? json::array() : *args_it;
                // The count must match exactly and is tested first, which keeps args[i] within
                // range. For the kinds Text and Integer, ["a", 3] fits, while ["a"] and ["a", 3.5]
                // do not. Missing args count as an empty array.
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
        // The line number is kept with the record so that an error during the replay can still
        // name it.
        records.push_back({number, std::move(value)});
    }
    m_playback = std::move(records);
}

// Returns before the first signal is emitted, because even a record without delay waits for the
// event loop. A load failure goes to the hook or, without one, to the caller.
void SigMan::do_playback(const QString &path)
{
    m_playback_path = path;
    try {
        load_signal_log(path);
    } catch (...) {
        // The failed load did not touch the records of an earlier playback, so they are dropped
        // here.
        m_playback.clear();
        m_playback_next = -1;
        if (!m_error_hook)
            throw;
        m_error_hook(std::current_exception());
        return;
    }
    schedule_replay(0);
}

// Prepares one record and arms its timer. The following record is scheduled only after this
// emission has returned, so order is kept even when a slot takes longer than the next pause.
void SigMan::schedule_replay(qsizetype index)
{
    // Past the last record, or with an empty file: the replay is over and playback_running turns
    // false.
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
    // Seconds become whole milliseconds, cut off rather than rounded: 0.0129 waits 12 ms, and -0.5
    // gives -500, raised to 0.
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

    // Printed before the timer is armed, so the line appears ahead of the pause and the emission
    // it describes. The padding widens short names but does not cut long ones.
    print(name.rightJustified(35) % u": "_s % args_trace.tag.leftJustified(20, u' ', false) %
          u" "_s % QString::number(args.size()).rightJustified(3) % u", "_s %
          kwargs_trace.tag.rightJustified(10) % u" "_s %
          QString::number(kwargs.size()).rightJustified(3) % u", "_s %
          QString::number(delay).rightJustified(6) % u" ms"_s);
    // The indent of 37 is the 35-character name column plus ": ", which puts the value under the
    // tag.
    if (signal_recorder::value_truth(args_trace.value))
        print(QString(37, u' ') % signal_recorder::value_text(args_trace.value));

    // Passing this as context makes Qt drop the callback if the bus is destroyed during the wait.
    // Name and arguments are captured by copy, since the locals are gone when the timer fires.
    QTimer::singleShot(std::chrono::milliseconds(delay), this, [this, index, name, args] {
        // Runs from the event loop: a failure goes to the hook and ends the replay.
        bool ok = false;
        // Exceptions must not travel through Qt's event loop, so they are caught here and handed
        // to report_failure.
        try {
            ok = emit_checked(name, args, nullptr);
        } catch (...) {
            m_playback_next = -1;
            report_failure(std::current_exception());
            return;
        }
        // A false result means that the hook already has the failure; reporting it again would
        // show it twice.
        if (!ok) {
            m_playback_next = -1;
            return;
        }
        // Not a deep recursion: the call arms a timer and returns, so the stack does not grow with
        // the number of records.
        schedule_replay(index + 1);
    });
}
