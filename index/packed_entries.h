#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

// The index entries of one book, packed into one byte array, because a converter
// holds a whole source before it writes it and a JSON object per entry costs some
// ten times the bytes of its raw line (a 200 MB raw index took 4.9 GB). Member names
// are stored once per book and numbered; a member's value is kept as its bytes, so
// an entry unpacks to exactly the object that was packed, member order and all.
class PackedEntries {
public:
    void append(const nlohmann::ordered_json &entry);
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // Each entry in the order appended.
    void for_each(const std::function<void(const nlohmann::ordered_json &entry)> &visit) const;
    std::vector<nlohmann::ordered_json> unpacked() const;

private:
    quint32 key_number(const std::string &key);

    QByteArray m_bytes;
    std::vector<std::string> m_keys;
    qsizetype m_count = 0;
};
