/*
 * Turns JSON values into a compact byte stream and back. append writes a kind byte, then for an
 * object its member count and, for each member, a key number, a tag and the value's bytes;
 * for_each walks the same stream with a Cursor and rebuilds the values. Both sides must agree byte
 * for byte on this layout, and an entry can be reached only by reading those before it. The key
 * numbers have a meaning only together with the m_keys of the same object.
 */
#include "index/packed_entries.h"

#include "core/tw_errors.h"

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// What follows a member's key number. The common scalars are stored as they are;
// anything else (a float, a nested object or array) as CBOR, which reads back to
// the same value.
enum Tag : char {
    tag_null,
    tag_string,
    tag_integer,
    tag_unsigned,
    tag_true,
    tag_false,
    tag_cbor,
};
// What an entry begins with: an object's member count follows, or CBOR of a value
// that is no object.
enum Kind : char { kind_object, kind_other };

// The lowest seven bits go first: 300 is 0x12C, written as 0xAC (0x2C with the high bit set) and
// then 0x02. A number below 128 takes one byte.
void put_number(QByteArray &out, std::uint64_t value)
{
    // Seven bits a byte, the high bit set on all but the last.
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

void put_bytes(QByteArray &out, const char *data, std::size_t size)
{
    put_number(out, size);
    out.append(data, static_cast<qsizetype>(size));
}

void put_cbor(QByteArray &out, const json &value)
{
    const std::vector<std::uint8_t> cbor = json::to_cbor(value);
    put_bytes(out, reinterpret_cast<const char *>(cbor.data()), cbor.size());
}

// Reads the stream front to back, each read moving past what it returns. It points into the byte
// array without owning it, so the array must outlive it and stay unchanged meanwhile.
class Cursor {
public:
    explicit Cursor(const QByteArray &bytes)
        : m_data(bytes.constData()), m_end(m_data + bytes.size())
    {}
    bool at_end() const { return m_data >= m_end; }
    char byte()
    {
        check(1);
        return *m_data++;
    }
    std::uint64_t number()
    {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const auto b = static_cast<unsigned char>(byte());
            value |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return value;
        }
    }
    // The view points into the packed bytes; a caller that keeps the text must copy it, as
    // unpack_value does.
    std::string_view bytes()
    {
        const std::size_t size = number();
        check(size);
        const std::string_view view(m_data, size);
        m_data += size;
        return view;
    }
    json cbor()
    {
        const std::string_view view = bytes();
        return json::from_cbor(view.begin(), view.end());
    }

private:
    // Compares with the bytes left instead of adding size to the pointer, which a huge length
    // could carry past the array.
    void check(std::size_t size) const
    {
        if (static_cast<std::size_t>(m_end - m_data) < size)
            throw TracedError(u"PackedEntries: the packed entries are cut short"_s);
    }
    const char *m_data;
    const char *m_end;
};

// Signed and unsigned integers have separate tags, so a number comes back with its JSON type as
// well as its value.
json unpack_value(Cursor &in)
{
    switch (in.byte()) {
    case tag_null:
        return nullptr;
    case tag_string:
        return std::string(in.bytes());
    case tag_integer: {
        // Zigzag: the sign in the lowest bit, so small negatives stay short.
        const std::uint64_t z = in.number();
        // For 5, the shift gives 2 and the low bit a mask of all ones; 2 with its bits flipped is
        // -3.
        return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    case tag_unsigned:
        return static_cast<std::uint64_t>(in.number());
    case tag_true:
        return true;
    case tag_false:
        return false;
    case tag_cbor:
        return in.cbor();
    default:
        throw TracedError(u"PackedEntries: unknown value tag"_s);
    }
}

} // namespace

// Gives a name its position in m_keys, adding it at first sight. Entries already written hold
// these positions, so names must not be reordered or removed.
quint32 PackedEntries::key_number(const std::string &key)
{
    const auto it = std::find(m_keys.begin(), m_keys.end(), key);
    if (it != m_keys.end())
        return static_cast<quint32>(it - m_keys.begin());
    m_keys.push_back(key);
    return static_cast<quint32>(m_keys.size() - 1);
}

void PackedEntries::append(const json &entry)
{
    ++m_count;
    if (!entry.is_object()) {
        m_bytes.append(kind_other);
        put_cbor(m_bytes, entry);
        return;
    }
    m_bytes.append(kind_object);
    put_number(m_bytes, entry.size());
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        put_number(m_bytes, key_number(it.key()));
        const json &value = it.value();
        switch (value.type()) {
        case json::value_t::null:
            m_bytes.append(tag_null);
            break;
        case json::value_t::string: {
            const std::string &text = value.get_ref<const std::string &>();
            m_bytes.append(tag_string);
            put_bytes(m_bytes, text.data(), text.size());
            break;
        }
        case json::value_t::number_integer: {
            const auto v = value.get<std::int64_t>();
            m_bytes.append(tag_integer);
            // Zigzag: -3 becomes -6 xor -1, which is 5, while 3 becomes 6.
            put_number(m_bytes,
                       (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
            break;
        }
        case json::value_t::number_unsigned:
            m_bytes.append(tag_unsigned);
            put_number(m_bytes, value.get<std::uint64_t>());
            break;
        case json::value_t::boolean:
            m_bytes.append(value.get<bool>() ? tag_true : tag_false);
            break;
        default:
            m_bytes.append(tag_cbor);
            put_cbor(m_bytes, value);
            break;
        }
    }
}

// The entry given to visit lives only for that call. visit must not append to this object, since
// the cursor points into m_bytes.
void PackedEntries::for_each(const std::function<void(const json &entry)> &visit) const
{
    Cursor in(m_bytes);
    while (!in.at_end()) {
        if (in.byte() == kind_other) {
            visit(in.cbor());
            continue;
        }
        json entry = json::object();
        const std::uint64_t members = in.number();
        for (std::uint64_t i = 0; i < members; ++i) {
            const std::uint64_t key = in.number();
            if (key >= m_keys.size())
                throw TracedError(u"PackedEntries: unknown member number"_s);
            // The key number is read in a statement of its own because it stands before the value
            // in the stream. emplace adds the member at the end, which keeps the packed order.
            entry.get_ref<json::object_t &>().emplace(m_keys[key], unpack_value(in));
        }
        visit(entry);
    }
}

std::vector<json> PackedEntries::unpacked() const
{
    std::vector<json> out;
    out.reserve(static_cast<std::size_t>(m_count));
    for_each([&](const json &entry) { out.push_back(entry); });
    return out;
}
