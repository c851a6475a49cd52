#include "core/SignalRecorder.h"

#include "core/Store.h"
#include "core/getDataNew.h"
#include "core/tw_value_text.h"

#include <QBuffer>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <climits>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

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
    return u"<"_s % QString::fromUtf8(value.metaType().name()) % u">"_s;
}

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
    case json::value_t::binary:
        out += "null";
        return;
    }
}

bool is_true_flag(const json &object, const char *member)
{
    const auto it = object.find(member);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

namespace signal_recorder {

QString encode_bytesio(QIODevice *stream)
{
    if (!stream->isOpen() || stream->isSequential())
        return QString::fromLatin1(stream->peek(stream->bytesAvailable()).toBase64());
    const qint64 position = stream->pos();
    stream->seek(0);
    const QByteArray bytes = stream->readAll();
    stream->seek(position);
    return QString::fromLatin1(bytes.toBase64());
}

json make_json_safe(const QVariant &value)
{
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
    case QMetaType::QVariantMap: {
        json out = json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            out[utf8(it.key())] = make_json_safe(it.value());
        return out;
    }
    case QMetaType::QVariantHash: {
        json out = json::object();
        const QVariantHash map = value.toHash();
        for (auto it = map.begin(); it != map.end(); ++it)
            out[utf8(it.key())] = make_json_safe(it.value());
        return out;
    }
    case QMetaType::QByteArray:
        return utf8(QString::fromUtf8(value.toByteArray()));
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<DotDictPtr>()) {
        const DotDictPtr record = value.value<DotDictPtr>();
        return record ? value_json(Value(record)) : json(nullptr);
    }
    if (value.metaType() == QMetaType::fromType<Value>())
        return value_json(value.value<Value>());
    if (QIODevice *stream = stream_of(value)) {
        json out = json::object();
        out["__bytesio__"] = true;
        out["base64"] = utf8(encode_bytesio(stream));
        return out;
    }
    if (value.metaType() == QMetaType::fromType<getDataNewPtr>()) {
        const getDataNewPtr record = value.value<getDataNewPtr>();
        json attributes = json::object();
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

QVariant unsanitize(const json &value, TraceState &trace)
{
    trace.value = QVariant();
    switch (value.type()) {
    case json::value_t::object: {
        if (is_true_flag(value, "__bytesio__")) {
            const auto it = value.find("base64");
            const QByteArray bytes =
                it != value.end() && it->is_string()
                    ? QByteArray::fromBase64(QByteArray::fromStdString(it->get<std::string>()))
                    : QByteArray();
            auto buffer = std::make_shared<QBuffer>();
            buffer->setData(bytes);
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
            trace.tag = u"getDataNew"_s;
            return QVariant::fromValue(getDataNew::from_pairs(fields));
        }
        trace.tag = u"dict"_s;
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), unsanitize(it.value(), trace));
        return map;
    }
    case json::value_t::array: {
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
