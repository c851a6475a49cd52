#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reader of the Music-Index book files for the title steps. A full build reads
// close to a million items, so a book is kept compact: the texts of all its items
// lie in one buffer, and an item holds where each of its texts lies.
namespace build_tables {

// One text of an item, as UTF-8 in BookFile::text; absent for JSON null or a
// member that the item does not have.
struct BookText {
    static constexpr std::uint32_t absent = UINT32_MAX;
    std::uint32_t offset = 0;
    std::uint32_t size = absent;
    bool present() const { return size != absent; }
};

// What the title steps read of one item of "contents". A number is kept as its
// decimal text, true and false as those words.
struct BookItem {
    BookText title;
    BookText sheet;
    BookText file;
    BookText line;
    BookText composer;
    BookText lyricist;
};

struct BookFile {
    std::string local; // "local" of the root object, empty when it has none or null
    std::vector<BookItem> items;
    std::string text; // the texts of the items, one after another

    // The bytes of a text; empty for an absent one.
    std::string_view view(BookText t) const
    {
        return t.present() ? std::string_view(text).substr(t.offset, t.size) : std::string_view();
    }
    std::optional<std::string> value(BookText t) const
    {
        return t.present() ? std::optional<std::string>(std::string(view(t))) : std::nullopt;
    }
};

// The book in a JSON text as a strict scanner reads it, several times faster than
// the general JSON parser; nothing when the scanner leaves the text to that parser:
// a fraction or exponent, a number of more than 18 digits, a byte-order mark, very
// deep nesting, a root that is no object, any error. A text it takes gives what
// the general parser gives.
std::optional<BookFile> scan_book_json(const char *data, std::size_t size);

// How parse_book_json reads: `Fast` through scan_book_json, the general parser
// taking what it leaves; `General` through the general parser alone.
enum class BookParser { Fast, General };

// The book in the JSON text of a book file (named by path in messages). A text that
// is no JSON or no JSON object raises TracedError naming the file.
BookFile parse_book_json(const char *data, std::size_t size, const QString &path,
                         BookParser parser = BookParser::Fast);

// The stored (gzip-compressed) bytes of a book file; TracedError naming the file
// when it cannot be read.
QByteArray read_stored_book(const QString &path);
// The book in stored bytes: TracedError naming the file for broken gzip or JSON.
BookFile parse_stored_book(const QByteArray &stored, const QString &path);
// read_stored_book and parse_stored_book in one.
BookFile read_book_file(const QString &path);

} // namespace build_tables
