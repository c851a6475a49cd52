#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <any>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class DotDict;
using DotDictPtr = std::shared_ptr<DotDict>;

// One value of a record or of the store: empty (None), a piece of data held in a
// QVariant (text, number, flag, list, plain mapping as QVariantMap), a record
// (DotDict, shared), or any other object (a service pointer, a function) in a
// std::any. Plain mappings are QVariantMap; records are DotDictPtr.
class Value {
public:
    Value() = default;
    Value(const QVariant &v) : m_data(v) {}
    Value(const QString &s) : m_data(s) {}
    Value(const char16_t *s) : m_data(QString::fromUtf16(s)) {}
    Value(bool b) : m_data(b) {}
    Value(int i) : m_data(i) {}
    Value(qint64 i) : m_data(i) {}
    Value(double d) : m_data(d) {}
    Value(const QStringList &l) : m_data(l) {}
    Value(const QVariantMap &m) : m_data(m) {}
    Value(DotDictPtr d) : m_record(std::move(d)) {}

    // Anything else (a pointer to a service, a std::function) is held as an object.
    template <class T> static Value object(T obj)
    {
        Value v;
        v.m_object = std::move(obj);
        return v;
    }

    bool is_none() const { return !m_record && !m_object.has_value() && !m_data.isValid(); }
    bool is_record() const { return static_cast<bool>(m_record); }
    bool is_plain_map() const;
    bool is_object() const { return m_object.has_value(); }

    DotDictPtr record() const { return m_record; }
    const QVariant &data() const { return m_data; }
    QVariantMap plain_map() const { return m_data.toMap(); }
    template <class T> T object_as() const
    {
        if (const T *p = std::any_cast<T>(&m_object))
            return *p;
        return T{};
    }
    const std::any &any() const { return m_object; }

    // Truth as the program tests it: an empty record, an empty text or list, zero,
    // false, None and a null object pointer are false.
    bool truth() const;
    // Text form, for the developer listings.
    QString text() const;

    // Equality of data values; a record equals only the same record, so an empty
    // record equals no text or number.
    bool operator==(const Value &other) const;

private:
    QVariant m_data;
    DotDictPtr m_record;
    std::any m_object;
};

// A mapping from names to values, in first-insertion order, whose entries are also
// reached as fields. Reading an absent field creates an empty record under that
// name; a plain mapping read as a field becomes a record, stored back in its place.
class DotDict {
public:
    DotDict() = default;
    // Copies the pairs in order and turns every nested plain mapping into a record,
    // at any depth; records among the values are shared, not copied.
    explicit DotDict(const std::vector<std::pair<QString, Value>> &pairs);
    static DotDictPtr make() { return std::make_shared<DotDict>(); }
    static DotDictPtr from_map(const QVariantMap &map);
    static DotDictPtr from_pairs(const std::vector<std::pair<QString, Value>> &pairs);

    // Field access.
    Value field(const QString &name);
    void set_field(const QString &name, const Value &value);

    // Entry access: stores and returns values unchanged.
    Value entry(const QString &key) const;
    void set_entry(const QString &key, const Value &value);

    bool contains(const QString &key) const { return index_of(key) >= 0; }
    qsizetype size() const { return static_cast<qsizetype>(m_items.size()); }
    bool truth() const { return !m_items.empty(); }
    QStringList keys() const;
    std::vector<Value> values() const;
    const std::vector<std::pair<QString, Value>> &items() const { return m_items; }
    QString text() const;

private:
    qsizetype index_of(const QString &key) const;
    void put(const QString &key, const Value &value);

    std::vector<std::pair<QString, Value>> m_items;
};

class Const;
class Config;
class FB;
class SigMan;
class ExternalCommands;
class runExtCommandToPopup;

// The one registry of shared objects of a process. Every member can be read before
// anything set it: it then reads as an empty record, which is stored at once.
// The Store belongs to the GUI thread: no other thread reads or writes it.
class Store {
public:
    Store();

    Value get(const QString &name);
    // A mapping (plain or record) is stored as a new record built from it, so the
    // store never shares the top level of a mapping with the caller.
    void set(const QString &name, const Value &value);
    // Service objects are held as plain pointers; their owner (core/tw_services)
    // keeps them alive and clears their members when it ends them. A never-set or
    // cleared service reads as nullptr.
    template <class T> T *service(const QString &name) { return get(name).object_as<T *>(); }
    template <class T> void set_service(const QString &name, T *obj)
    {
        set(name, Value::object(obj));
    }

    ::Const *constants() { return service<::Const>(QStringLiteral("Const")); }
    Config *conf() { return service<Config>(QStringLiteral("conf")); }
    FB *fb() { return service<FB>(QStringLiteral("fb")); }
    SigMan *sigman() { return service<SigMan>(QStringLiteral("sigman")); }
    ExternalCommands *commands() { return service<ExternalCommands>(QStringLiteral("commands")); }

    // The program of every command tool that this process starts: the path the
    // start-up stored, or the running executable's while none is stored.
    QString program_executable();
    void set_program_executable(const QString &path);
    // The command output window of the first-run child that is running now; null
    // while none is open. Its maker owns it and clears the member when it goes.
    runExtCommandToPopup *popup() { return service<runExtCommandToPopup>(QStringLiteral("popup")); }
    void set_popup(runExtCommandToPopup *window) { set_service(QStringLiteral("popup"), window); }

    QStringList showItems();

private:
    DotDictPtr m_members;
};
