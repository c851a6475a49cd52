#include "index/build_tables/book_reader.h"

#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "index/fb_music_index.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace build_tables {

namespace {

// What a book file's JSON events make of the book: "local" of the root object and
// the members of each object of "contents" that the steps read; everything else
// passes by. Both parsers drive it, so they agree on every corner: a member given
// twice (the later wins), members nested deeper, a root that is no object.
//
// A string value arrives as the bytes at the end of book.text from `start` on; the
// builder keeps them as the item's text or cuts them off again.
class BookBuilder {
public:
    BookFile book;

    void start_object()
    {
        ++m_depth;
        if (m_depth == 1)
            m_root_object = true;
        if (m_depth == 3 && m_in_contents) {
            book.items.emplace_back();
            m_item = book.items.size();
        }
    }
    void end_object()
    {
        if (m_depth == 3)
            m_item = 0;
        --m_depth;
    }
    void start_array()
    {
        ++m_depth;
        if (m_depth == 2 && m_keys[1] == "contents")
            m_in_contents = true;
    }
    void end_array()
    {
        if (m_depth == 2)
            m_in_contents = false;
        --m_depth;
    }
    void key(std::string_view k) { m_keys[std::min(m_depth, max_depth)] = k; }

    // A text value that now ends book.text.
    void text(std::size_t start) { value(start, false); }
    void text(std::string_view v)
    {
        const std::size_t start = book.text.size();
        book.text.append(v);
        value(start, false);
    }
    void null() { value(book.text.size(), true); }

    bool root_object() const { return m_root_object; }

private:
    static constexpr int max_depth = 4;

    void value(std::size_t start, bool null)
    {
        if (m_depth == 1 && m_keys[1] == "local") {
            book.local = null ? std::string() : book.text.substr(start);
        } else if (m_depth == 3 && m_item) {
            if (BookText *field = field_of(m_keys[3])) {
                *field = null ? BookText{}
                              : BookText{static_cast<std::uint32_t>(start),
                                         static_cast<std::uint32_t>(book.text.size() - start)};
                return;
            }
        }
        book.text.resize(start);
    }
    BookText *field_of(const std::string &k)
    {
        BookItem &item = book.items[m_item - 1];
        if (k == "title")
            return &item.title;
        if (k == "sheet")
            return &item.sheet;
        if (k == "file")
            return &item.file;
        if (k == "line")
            return &item.line;
        if (k == "composer")
            return &item.composer;
        if (k == "lyricist")
            return &item.lyricist;
        return nullptr;
    }

    int m_depth = 0;
    bool m_in_contents = false;
    bool m_root_object = false;
    std::size_t m_item = 0; // 1 + the index of the item being read, 0 outside one
    std::string m_keys[max_depth + 1];
};

// The general JSON parser's events, handed to the builder.
class BuilderSax : public nlohmann::json_sax<json> {
public:
    explicit BuilderSax(BookBuilder &b) : m_b(b) {}

    bool null() override
    {
        m_b.null();
        return true;
    }
    bool boolean(bool v) override
    {
        m_b.text(v ? std::string_view("true") : std::string_view("false"));
        return true;
    }
    bool number_integer(number_integer_t v) override
    {
        m_b.text(std::to_string(v));
        return true;
    }
    bool number_unsigned(number_unsigned_t v) override
    {
        m_b.text(std::to_string(v));
        return true;
    }
    bool number_float(number_float_t, const string_t &text) override
    {
        m_b.text(text);
        return true;
    }
    bool string(string_t &v) override
    {
        m_b.text(v);
        return true;
    }
    bool binary(binary_t &) override
    {
        m_b.null();
        return true;
    }
    bool start_object(std::size_t) override
    {
        m_b.start_object();
        return true;
    }
    bool end_object() override
    {
        m_b.end_object();
        return true;
    }
    bool start_array(std::size_t) override
    {
        m_b.start_array();
        return true;
    }
    bool end_array() override
    {
        m_b.end_array();
        return true;
    }
    bool key(string_t &k) override
    {
        m_b.key(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &e) override
    {
        m_error = e.what();
        return false;
    }
    const std::string &error() const { return m_error; }

private:
    BookBuilder &m_b;
    std::string m_error;
};

// A strict scanner of the JSON that book files hold, several times faster than the
// general parser. It takes only what it is sure to read exactly as the general
// parser does (RFC 8259 with UTF-8 checked byte by byte, whole numbers of up to 18
// digits) and gives up on everything else, the general parser then reading the text
// again from the start: so a text it takes gives the general parser's events, and a
// text it refuses gives the general parser's book or message.
class FastScanner {
public:
    FastScanner(const char *data, std::size_t size, BookBuilder &b)
        : m_p(reinterpret_cast<const unsigned char *>(data)), m_end(m_p + size), m_b(b)
    {}

    bool document()
    {
        skip_blanks();
        if (!value(0))
            return false;
        skip_blanks();
        return m_p == m_end;
    }

private:
    // The general parser has no depth limit; this one leaves deep texts to it.
    static constexpr int depth_limit = 512;

    void skip_blanks()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool literal(std::string_view word)
    {
        if (std::size_t(m_end - m_p) < word.size() ||
            std::string_view(reinterpret_cast<const char *>(m_p), word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool value(int depth)
    {
        if (m_p == m_end || depth > depth_limit)
            return false;
        switch (*m_p) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"': {
            ++m_p;
            const std::size_t start = m_b.book.text.size();
            if (!string(m_b.book.text))
                return false;
            m_b.text(start);
            return true;
        }
        case 't':
            if (!literal("true"))
                return false;
            m_b.text(std::string_view("true"));
            return true;
        case 'f':
            if (!literal("false"))
                return false;
            m_b.text(std::string_view("false"));
            return true;
        case 'n':
            if (!literal("null"))
                return false;
            m_b.null();
            return true;
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        ++m_p;
        m_b.start_object();
        skip_blanks();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            m_b.end_object();
            return true;
        }
        for (;;) {
            if (m_p == m_end || *m_p != '"')
                return false;
            ++m_p;
            m_key.clear();
            if (!string(m_key))
                return false;
            m_b.key(m_key);
            skip_blanks();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skip_blanks();
            if (!value(depth + 1))
                return false;
            skip_blanks();
            if (m_p == m_end)
                return false;
            if (*m_p == '}') {
                ++m_p;
                m_b.end_object();
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
            skip_blanks();
        }
    }

    bool array(int depth)
    {
        ++m_p;
        m_b.start_array();
        skip_blanks();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            m_b.end_array();
            return true;
        }
        for (;;) {
            if (!value(depth + 1))
                return false;
            skip_blanks();
            if (m_p == m_end)
                return false;
            if (*m_p == ']') {
                ++m_p;
                m_b.end_array();
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
            skip_blanks();
        }
    }

    // A whole number as the general parser reports it: its decimal text, which for
    // "-0" is "0". Fractions, exponents and numbers of more than 18 digits (which may
    // not fit 64 bits) are left to the general parser.
    bool number()
    {
        const unsigned char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end || *m_p < '0' || *m_p > '9')
            return false;
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        if (m_p != m_end &&
            (*m_p == '.' || *m_p == 'e' || *m_p == 'E' || (*m_p >= '0' && *m_p <= '9')))
            return false;
        const std::size_t digits = std::size_t(m_p - start) - (negative ? 1 : 0);
        if (digits > 18)
            return false;
        std::string_view text(reinterpret_cast<const char *>(start), std::size_t(m_p - start));
        if (text == "-0")
            text = "0";
        m_b.text(text);
        return true;
    }

    static int hex_digit(unsigned char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // The four hex digits after "\u", or -1.
    int code_unit()
    {
        if (m_end - m_p < 4)
            return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(m_p[i]);
            if (d < 0)
                return -1;
            unit = unit * 16 + d;
        }
        m_p += 4;
        return unit;
    }
    static void append_code_point(std::string &out, unsigned cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    bool escape(std::string &out)
    {
        if (m_p == m_end)
            return false;
        const unsigned char c = *m_p++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += char(c);
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const int unit = code_unit();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit < 0xD800 || unit > 0xDBFF) {
            append_code_point(out, unsigned(unit));
            return true;
        }
        // A high surrogate must be followed by an escaped low one.
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
            return false;
        m_p += 2;
        const int low = code_unit();
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        append_code_point(out, 0x10000u + ((unsigned(unit) - 0xD800u) << 10) +
                                   (unsigned(low) - 0xDC00u));
        return true;
    }
    // One well-formed UTF-8 sequence of two to four bytes, copied.
    bool utf8(std::string &out)
    {
        const unsigned char lead = *m_p;
        int follow = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_p <= follow)
            return false;
        if (m_p[1] < low || m_p[1] > high)
            return false;
        for (int i = 2; i <= follow; ++i) {
            if (m_p[i] < 0x80 || m_p[i] > 0xBF)
                return false;
        }
        out.append(reinterpret_cast<const char *>(m_p), std::size_t(follow + 1));
        m_p += follow + 1;
        return true;
    }
    // The rest of a string after its opening quote, decoded onto out.
    bool string(std::string &out)
    {
        for (;;) {
            const unsigned char *run = m_p;
            while (m_p != m_end && *m_p != '"' && *m_p != '\\' && *m_p >= 0x20 && *m_p < 0x80)
                ++m_p;
            out.append(reinterpret_cast<const char *>(run), std::size_t(m_p - run));
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                ++m_p;
                if (!escape(out))
                    return false;
            } else if (c < 0x20) {
                return false;
            } else if (!utf8(out)) {
                return false;
            }
        }
    }

    const unsigned char *m_p;
    const unsigned char *m_end;
    BookBuilder &m_b;
    std::string m_key;
};

} // namespace

std::optional<BookFile> scan_book_json(const char *data, std::size_t size)
{
    BookBuilder builder;
    // The texts take a good deal less room than the JSON around them.
    builder.book.text.reserve(size / 3);
    if (!FastScanner(data, size, builder).document() || !builder.root_object())
        return std::nullopt;
    builder.book.text.shrink_to_fit();
    return std::move(builder.book);
}

BookFile parse_book_json(const char *data, std::size_t size, const QString &path, BookParser parser)
{
    if (parser == BookParser::Fast) {
        if (std::optional<BookFile> book = scan_book_json(data, size))
            return std::move(*book);
    }
    BookBuilder builder;
    BuilderSax sax(builder);
    if (!json::sax_parse(data, data + size, &sax))
        throw TracedError(
            fb_music_index::broken_book_text(path, QString::fromStdString(sax.error())),
            TracedError::Shown::AsErrorLine);
    if (!builder.root_object())
        throw TracedError(fb_music_index::not_an_object_text(path),
                          TracedError::Shown::AsErrorLine);
    return std::move(builder.book);
}

QByteArray read_stored_book(const QString &path)
{
    // The messages of tw_gzip::read_file, which reads the two halves in one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TracedError(u"Cannot read gzip file '"_s % path % u"': "_s % file.errorString(),
                          TracedError::Shown::AsErrorLine);
    return file.readAll();
}

BookFile parse_stored_book(const QByteArray &stored, const QString &path)
{
    const QByteArray text = tw_gzip::decompress_file(stored, path, fb_music_index::max_book_data);
    return parse_book_json(text.constData(), std::size_t(text.size()), path);
}

BookFile read_book_file(const QString &path)
{
    return parse_stored_book(read_stored_book(path), path);
}

} // namespace build_tables
