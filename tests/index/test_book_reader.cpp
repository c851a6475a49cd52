/*
 * Compares two ways of reading a book file: a fast scanner that handles ordinary JSON and leaves
 * the rest, and a general parser that serves as the reference. Each text is parsed by both, and
 * the results are turned into strings, so that books and error messages are compared in the same
 * way. Further tests read gzip files from a temporary folder: a good one, several that must fail
 * with the same message on both paths, and one that inflates past the size limit.
 */
#include "index/build_tables/book_reader.h"

#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "index/fb_music_index.h"

#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace build_tables;

namespace {

// A BookText only means something together with its book, whose view() turns it into characters.
// An absent text shows as "-" and an empty one as "<>", so the two cannot be confused.
QString shown(const BookFile &book, BookText t)
{
    if (!t.present())
        return u"-"_s;
    const std::string_view v = book.view(t);
    // Bytes as hex, so that a NUL or a broken sequence shows as it is.
    return u'<' % QString::fromLatin1(QByteArray(v.data(), qsizetype(v.size())).toHex()) % u'>';
}

// The book as one line per item, or the message it raised.
QString outcome(const char *data, std::size_t size, BookParser parser)
{
    // An exception becomes part of the returned text, which lets a single comparison cover both
    // the accepted and the refused inputs.
    try {
        // The file name is the same for both parsers, as it may appear in the message.
        const BookFile book = parse_book_json(data, size, u"book.json.gz"_s, parser);
        QString out = u"local="_s % QString::fromStdString(book.local);
        for (const BookItem &i : book.items)
            out += u"\n"_s % shown(book, i.title) % u' ' % shown(book, i.sheet) % u' ' %
                   shown(book, i.file) % u' ' % shown(book, i.line) % u' ' %
                   shown(book, i.composer) % u' ' % shown(book, i.lyricist);
        return out;
    } catch (const TracedError &e) {
        return u"raised: "_s % QString::fromUtf8(e.what());
    }
}

// The text is pasted in unchecked: it may be several items separated by commas, as in the
// "numbers" row, or deliberately malformed.
QByteArray item_book(const QByteArray &item)
{
    return R"({"local": "Book", "source": "User", "contents": [)" + item + "]}";
}

} // namespace

class TestBtBookReader : public QObject {
    Q_OBJECT

private slots:
    void both_parsers_agree_data();
    void both_parsers_agree();
    void stored_files();
    void oversized_book_refused();
};

void TestBtBookReader::both_parsers_agree_data()
{
    QTest::addColumn<QByteArray>("json");
    // False does not mean that the text is bad JSON: nineteen digits are valid and are still left
    // to the general parser.
    QTest::addColumn<bool>("scanned"); // the fast scanner takes it itself

    const auto row = [](const char *name, const QByteArray &json, bool scanned) {
        QTest::newRow(name) << json << scanned;
    };
    row("converter output",
        "{\n  \"local\": \"Amber Book\",\n  \"source\": \"Brenmoor\",\n  \"contents\": [\n"
        "    {\n      \"title\": \"Banjo\",\n      \"sheet\": \"4\",\n      \"file\": "
        "\"index.raw\",\n      \"line\": 32502\n    },\n    {\"title\": \"Talk\", \"sheet\": "
        "null, \"composer\": \" Smith, John \", \"lyricist\": \"Doe\", \"line\": 0}\n  ]\n}",
        true);
    row("empty book", R"({"local": "Empty", "contents": []})", true);
    row("no local, empty items", R"({"contents": [{}, {}]})", true);
    row("null local", R"({"local": null, "contents": [{"title": "A"}]})", true);
    row("local a number", R"({"local": 12, "contents": []})", true);
    // The last item has 18 digits, the longest number in these rows that the scanner takes; the
    // next row has 19.
    row("numbers",
        item_book(R"({"line": -0}, {"line": -17}, {"line": 0}, {"sheet": 123456789012345678})"),
        true);
    // This number would fit a signed 64-bit integer, so it is not overflow that sends it to the
    // general parser.
    row("19 digits", item_book(R"({"line": 1234567890123456789})"), false);
    row("too big for 64 bits", item_book(R"({"line": 123456789012345678901234})"), false);
    row("negative 19 digits", item_book(R"({"line": -9223372036854775808})"), false);
    row("fraction", item_book(R"({"line": 1.50})"), false);
    row("exponent", item_book(R"({"line": 1E3})"), false);
    row("overflowing float", item_book(R"({"line": 1e999})"), false);
    row("leading zero", item_book(R"({"line": 012})"), false);
    row("plus sign", item_book(R"({"line": +1})"), false);
    row("lone minus", item_book(R"({"line": -})"), false);
    row("booleans", item_book(R"({"title": true, "sheet": false})"), true);
    row("escapes", item_book(R"({"title": "\"\\\/\b\f\n\r\t", "file": "a\u00e9\u20AC\u0000z"})"),
        true);
    // D83C and DFB5 join to the single character U+1F3B5.
    row("surrogate pair", item_book(R"({"title": "\ud83c\udfb5 Song"})"), true);
    row("lone high surrogate", item_book(R"({"title": "\ud83c x"})"), false);
    row("high surrogate then no low", item_book(R"({"title": "\ud83c\u0041"})"), false);
    row("lone low surrogate", item_book(R"({"title": "\udfb5"})"), false);
    row("bad escape", item_book(R"({"title": "\x41"})"), false);
    row("short unicode escape", item_book(R"({"title": "\u00e"})"), false);
    row("raw UTF-8",
        item_book("{\"title\": \"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xEF\xBC\xA1\"}"), true);
    // C0 80 spells U+0000 in two bytes where one is enough, a form that UTF-8 forbids.
    row("overlong two bytes", item_book("{\"title\": \"\xC0\x80\"}"), false);
    row("overlong three bytes", item_book("{\"title\": \"\xE0\x80\xAF\"}"), false);
    // ED A0 80 would be U+D800, half of a surrogate pair, which has no place in UTF-8.
    row("UTF-8 surrogate", item_book("{\"title\": \"\xED\xA0\x80\"}"), false);
    // F4 90 80 80 would be U+110000, the first number past the end of Unicode.
    row("beyond U+10FFFF", item_book("{\"title\": \"\xF4\x90\x80\x80\"}"), false);
    row("lead byte F5", item_book("{\"title\": \"\xF5\x80\x80\x80\"}"), false);
    row("cut sequence", item_book("{\"title\": \"\xE2\x82\"}"), false);
    row("stray continuation", item_book("{\"title\": \"\x80\"}"), false);
    // This is not a raw string, so a real tab byte stands in the text; JSON wants characters below
    // 0x20 escaped.
    row("control character", item_book("{\"title\": \"a\tb\"}"), false);
    row("DEL", item_book("{\"title\": \"a\x7F\"}"), true);
    row("member twice",
        item_book(R"({"title": "First", "title": "Second", "sheet": "1", "sheet": null})"), true);
    row("local twice", R"({"local": "One", "contents": [], "local": "Two"})", true);
    row("escaped key", item_book(R"({"ti\u0074le": "Escaped", "\u0073heet": "2"})"), true);
    // The inner "title" and "line" belong to other values and must not be taken for members of the
    // item.
    row("nested values pass by",
        item_book(
            R"({"title": {"title": "inner"}, "sheet": ["9"], "extra": [[{"line": 5}]], "line": 3})"),
        true);
    row("other members of the root",
        R"({"x": {"contents": [{"title": "no"}]}, "contents": [{"title": "yes"}], "y": [1, [2]]})",
        true);
    row("contents no array", R"({"local": "B", "contents": {"title": "A"}})", true);
    row("contents of other kinds",
        R"({"contents": [1, "two", null, [{"title": "deep"}], {"title": "ok"}]})", true);
    row("contents twice", R"({"contents": [{"title": "A"}], "contents": [{"title": "B"}]})", true);
    row("blanks everywhere", " \r\n\t{ \"contents\" :\n[ { \"title\" : \"A\" } , { } ] } \n ",
        true);
    row("byte-order mark", "\xEF\xBB\xBF{\"local\": \"Marked\", \"contents\": []}", false);
    row("trailing text", R"({"contents": []} x)", false);
    row("two documents", R"({"contents": []}{"contents": []})", false);
    row("trailing comma", item_book(R"({"title": "A",})"), false);
    row("trailing comma in array", R"({"contents": [{"title": "A"},]})", false);
    row("missing colon", item_book(R"({"title" "A"})"), false);
    row("unquoted key", item_book(R"({title: "A"})"), false);
    row("unterminated string", R"({"local": "Book)", false);
    row("cut short", R"({"local": "Book", "contents": [{"title": "A")", false);
    row("empty text", "", false);
    row("only blanks", "  \n", false);
    row("misspelt literal", item_book(R"({"title": nul})"), false);
    row("literal with a tail", item_book(R"({"title": truex})"), false);
    row("root array", R"([{"local": "Book"}])", false);
    row("root string", R"("Book")", false);
    row("root number", "42", false);
    row("comment", "{/* no */ \"contents\": []}", false);
    // 600 nested arrays are left to the general parser, although the scanner passes over shallow
    // nesting in the rows above.
    row("very deep",
        "{\"x\": " + QByteArray(600, '[') + QByteArray(600, ']') +
            ", \"contents\": [{\"title\": \"A\"}]}",
        false);
    // The length is given because a plain C string would stop at the NUL: 16 characters of JSON
    // and the NUL make 17 bytes.
    row("NUL byte outside strings", QByteArray("{\"contents\": []}\0", 17), false);
}

// The scanner takes what it should, and whatever it takes or leaves, the book and
// the message are those of the general parser.
void TestBtBookReader::both_parsers_agree()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, scanned);
    const std::size_t size = std::size_t(json.size());
    const QString general = outcome(json.constData(), size, BookParser::General);
    QCOMPARE(outcome(json.constData(), size, BookParser::Fast), general);
    // Called directly because the Fast result looks the same whether the scanner took the text or
    // left it; only the empty optional tells.
    const std::optional<BookFile> scan = scan_book_json(json.constData(), size);
    QCOMPARE(scan.has_value(), scanned);
    if (scanned)
        QVERIFY2(!general.startsWith(u"raised:"_s), qPrintable(general));
}

// Stored files: a gzip that is none and an unreadable file are named, as the
// general reader names them.
void TestBtBookReader::stored_files()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath(u"Usr-Good.json.gz"_s);
    tw_gzip::write_file(good, R"({"local": "Good", "contents": [{"title": "A", "line": 7}]})");
    const BookFile book = read_book_file(good);
    QCOMPARE(book.local, std::string("Good"));
    QCOMPARE(book.items.size(), size_t(1));
    // A number is kept as the characters it was written with, here the text "7".
    QCOMPARE(book.view(book.items[0].line), std::string_view("7"));
    QVERIFY(!book.items[0].file.present());

    const QString plain = dir.filePath(u"Usr-Plain.json.gz"_s);
    {
        // The inner block closes the file at its end, so the bytes are written out before the file
        // is read below.
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"local": "Plain"})");
    }
    const QString missing = dir.filePath(u"Usr-Missing.json.gz"_s);
    const QString broken_json = dir.filePath(u"Usr-Broken.json.gz"_s);
    tw_gzip::write_file(broken_json, R"({"local": "Broken", )");
    // The three fail at different stages: no gzip data, no file at all, and sound gzip around JSON
    // that is cut short.
    for (const QString &path : {plain, missing, broken_json}) {
        // Stays empty if nothing is thrown, and the check below then fails, so a missing exception
        // cannot go unnoticed.
        QString ours;
        QString general;
        try {
            read_book_file(path);
        } catch (const TracedError &e) {
            ours = QString::fromUtf8(e.what());
        }
        try {
            // The reference path does the same work in two steps, unpacking and then general
            // parsing.
            const QByteArray text = tw_gzip::read_file(path);
            parse_book_json(text.constData(), std::size_t(text.size()), path, BookParser::General);
        } catch (const TracedError &e) {
            general = QString::fromUtf8(e.what());
        }
        QVERIFY2(!ours.isEmpty() && ours.contains(path), qPrintable(ours));
        QCOMPARE(ours, general);
    }
}

// A book file that inflates past the limit (a small file can hold a huge one) is
// refused, naming it, before it can take all memory.
void TestBtBookReader::oversized_book_refused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Valid JSON padded with blanks, written piece by piece.
    const auto write = [&](const QString &name, qsizetype size) {
        const QString path = dir.filePath(name);
        // The 1 asks for the fastest compression, and encodeName() is needed because zlib takes
        // the path as plain bytes.
        gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb1");
        const QByteArray head = R"({"local": "Big", "contents": [{"title": "A"}]})";
        gzwrite(gz, head.constData(), unsigned(head.size()));
        const QByteArray blanks(1 << 20, ' ');
        // Writes one mebibyte at a time and less in the last round, so the inflated size is
        // exactly the one asked for; left then falls to 0 or below and ends the loop.
        for (qsizetype left = size - head.size(); left > 0; left -= blanks.size())
            gzwrite(gz, blanks.constData(), unsigned(std::min(left, blanks.size())));
        // Closing writes out what zlib still holds; before that the file would be incomplete.
        gzclose(gz);
        return path;
    };
    // One byte over the limit, the smallest size that must be refused.
    const QString big = write(u"Usr-Big.json.gz"_s, fb_music_index::max_book_data + 1);
    // The shift is done before the comparison, so the bound is 2 MiB, which shows how small the
    // packed file is beside its contents.
    QVERIFY(QFileInfo(big).size() < 2 << 20);
    QString error;
    try {
        read_book_file(big);
    } catch (const TracedError &e) {
        error = tw_errors::error_line(e);
    }
    QVERIFY2(error.startsWith(u"ERROR: "_s) && error.contains(big) &&
                 error.contains(u"more than 256 MB"_s),
             qPrintable(error));

    // The same file is now reached through the music index, which must apply the limit as well.
    MusicIndexSettings settings;
    settings.music_index_dir = dir.path();
    const FbMusicIndex fb(settings);
    // Without this the text of the first exception would satisfy the last check even if nothing
    // were thrown here.
    error.clear();
    try {
        // "Usr" is the part of the file name before the hyphen. The callback takes arguments of
        // whatever kind and ignores them, since only the exception matters.
        fb.get_music_index_data_by_src(u"Usr"_s, [](auto &&...) {});
    } catch (const TracedError &e) {
        error = QString::fromUtf8(e.what());
    }
    QVERIFY2(error.contains(big) && error.contains(u"more than 256 MB"_s), qPrintable(error));
}

QTEST_APPLESS_MAIN(TestBtBookReader)
#include "test_book_reader.moc"
