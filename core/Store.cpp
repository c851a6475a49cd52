/*
 * Implements the values, ordered records and the process-wide registry built on them. A Store
 * object is only a handle: its constructor takes the one static record, so what one Store sets
 * another reads. Reads by name go through index_of and writes through put, both over the same
 * vector of pairs. The field calls turn plain mappings into records, while the entry calls leave
 * values as they are; Store uses the entry calls and converts for itself.
 */
#include "core/Store.h"

#include "core/tw_constants.h"
#include "core/tw_fields.h"
#include "core/tw_value_text.h"

#include <cxxabi.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QString any_type_name(const std::any &a)
{
    // The demangled text comes from malloc, so it has to go back through std::free, which also
    // accepts the null of a failed call.
    int status = 0;
    char *out = abi::__cxa_demangle(a.type().name(), nullptr, nullptr, &status);
    QString name = status == 0 && out ? QString::fromUtf8(out) : QString::fromUtf8(a.type().name());
    std::free(out);
    return name;
}

DotDictPtr &process_members()
{
    // Built on the first call, so a Store made during static initialisation already finds it.
    static DotDictPtr members = DotDict::make();
    return members;
}

// A plain mapping becomes a record, its nested plain mappings too.
Value convert_nested(const Value &v)
{
    // from_map calls back here for each value, which converts mappings inside mappings at any
    // depth. A mapping inside a list is not reached.
    if (v.is_plain_map())
        return Value(DotDict::from_map(v.plain_map()));
    return v;
}

} // namespace

bool Value::is_plain_map() const
{
    return !m_record && m_data.typeId() == QMetaType::QVariantMap;
}

bool Value::truth() const
{
    if (m_record)
        return m_record->truth();
    if (m_object.has_value())
        return true;
    if (!m_data.isValid())
        return false;
    switch (m_data.typeId()) {
    case QMetaType::Bool:
        return m_data.toBool();
    case QMetaType::QString:
        return !m_data.toString().isEmpty();
    case QMetaType::QStringList:
        return !m_data.toStringList().isEmpty();
    case QMetaType::QVariantList:
        return !m_data.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !m_data.toMap().isEmpty();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        // Going through double may round a large integer but cannot turn a nonzero one into zero.
        return m_data.toDouble() != 0.0;
    default:
        return !m_data.isNull();
    }
}

QString Value::text() const
{
    if (m_record)
        return m_record->text();
    if (m_object.has_value())
        return u"<"_s % any_type_name(m_object) % u">"_s;
    return tw_value_text::text(m_data);
}

bool Value::operator==(const Value &other) const
{
    if (m_record || other.m_record)
        return m_record == other.m_record;
    // std::any has no comparison, so a value holding an object equals nothing, not even its own
    // copy.
    if (m_object.has_value() || other.m_object.has_value())
        return false;
    return m_data == other.m_data;
}

DotDict::DotDict(const std::vector<std::pair<QString, Value>> &pairs)
{
    for (const auto &[key, value] : pairs)
        put(key, convert_nested(value));
}

DotDictPtr DotDict::from_map(const QVariantMap &map)
{
    auto d = make();
    // A QVariantMap iterates in key order, so a record made from one starts out sorted by name.
    for (auto it = map.begin(); it != map.end(); ++it)
        d->put(it.key(), convert_nested(Value(it.value())));
    return d;
}

DotDictPtr DotDict::from_pairs(const std::vector<std::pair<QString, Value>> &pairs)
{
    return std::make_shared<DotDict>(pairs);
}

qsizetype DotDict::index_of(const QString &key) const
{
    return tw_fields::index_of(m_items, key);
}

void DotDict::put(const QString &key, const Value &value)
{
    tw_fields::put(m_items, key, value);
}

Value DotDict::field(const QString &name)
{
    const qsizetype i = index_of(name);
    if (i < 0) {
        // The stored value and the returned one hold the same pointer, so a field set on the
        // result shows up in this record too.
        Value empty(make());
        put(name, empty);
        return empty;
    }
    Value &stored = m_items[static_cast<size_t>(i)].second;
    // The record replaces the mapping in place; converting only the returned copy would lose later
    // changes made through it.
    if (stored.is_plain_map())
        stored = Value(from_map(stored.plain_map()));
    return stored;
}

void DotDict::set_field(const QString &name, const Value &value)
{
    put(name, convert_nested(value));
}

Value DotDict::entry(const QString &key) const
{
    const qsizetype i = index_of(key);
    // Unlike field(), an absent key gives None and adds nothing.
    return i < 0 ? Value() : m_items[static_cast<size_t>(i)].second;
}

void DotDict::set_entry(const QString &key, const Value &value)
{
    put(key, value);
}

QStringList DotDict::keys() const
{
    QStringList out;
    for (const auto &item : m_items)
        out << item.first;
    return out;
}

std::vector<Value> DotDict::values() const
{
    std::vector<Value> out;
    for (const auto &item : m_items)
        out.push_back(item.second);
    return out;
}

QString DotDict::text() const
{
    QStringList parts;
    for (const auto &[key, value] : m_items) {
        // Only text is quoted. A nested record has no data, so it takes the other branch and is
        // written by this same method.
        const QString v = value.data().typeId() == QMetaType::QString
                              ? u"'"_s % value.data().toString() % u"'"_s
                              : value.text();
        parts << u"'"_s % key % u"': "_s % v;
    }
    return u"{"_s % parts.join(u", "_s) % u"}"_s;
}

Store::Store() : m_members(process_members()) {}

Value Store::get(const QString &name)
{
    if (!m_members->contains(name)) {
        Value empty(DotDict::make());
        m_members->set_entry(name, empty);
        return empty;
    }
    return m_members->entry(name);
}

void Store::set(const QString &name, const Value &value)
{
    if (value.is_record()) {
        // The copy is one level deep: records nested in the value are still shared with the
        // caller.
        m_members->set_entry(name, Value(DotDict::from_pairs(value.record()->items())));
        return;
    }
    m_members->set_entry(name, convert_nested(value));
}

QString Store::program_executable()
{
    // While nothing is stored, get() yields an empty record, whose data() is invalid and reads as
    // empty text, so the fallback applies.
    const QString stored = get(u"program_executable"_s).data().toString();
    return stored.isEmpty() ? tw_constants::executable_path() : stored;
}

void Store::set_program_executable(const QString &path)
{
    set(u"program_executable"_s, Value(path));
}

QStringList Store::showItems()
{
    QStringList lines;
    for (const auto &[name, value] : m_members->items())
        lines << name.rightJustified(20) % u" : "_s % value.text();
    return lines;
}
