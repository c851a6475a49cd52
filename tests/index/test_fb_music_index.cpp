/*
 * Checks the index's text output, file names and failure behaviour by comparing results with exact
 * expected bytes and strings. Tests that touch the disk build their own Fixture, whose settings
 * point into a fresh temporary directory, so no state passes from one test to the next. Where
 * corrections matter, load_corrections runs before add, because titles are corrected as entries go
 * in; save then writes the gzipped books and the plain lists, which are read back. The text
 * functions are called directly, often with rows from a matching _data slot. Failure tests tell
 * ExitRequest, raised for malformed correction lines, from TracedError, whose message must name
 * the file concerned.
 */
#include "index/fb_music_index.h"

#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "index/sources/do_user.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using tw_test::read_bytes;
using tw_test::write_bytes;
using namespace fb_music_index;

namespace {

// The order of these assignments is part of the tests: book_json_layout compares the whole text
// and add_normalises_and_corrects expects "line" as the fourth member. Titles are UTF-8 bytes; a
// null title has to be set on the entry directly, as book_json_layout does.
IndexEntry entry(const char *title, const char *sheet = "1")
{
    IndexEntry e = IndexEntry::object();
    e["title"] = title;
    e["sheet"] = sheet;
    e["file"] = "raw.csv";
    e["line"] = 1;
    return e;
}

// A private index over a temporary user data directory.
struct Fixture {
    // Removes the whole tree when the Fixture is destroyed. Tests declare the Fixture ahead of the
    // FbMusicIndex, so the index goes first, while its folders still exist.
    QTemporaryDir dir;
    MusicIndexSettings settings;
    Fixture()
    {
        settings.music_index_dir = dir.filePath(u"Music-Index"_s);
        // A file of this exact name is not created. The setting is the base from which
        // correction_file derives Corrections.A.txt and Corrections.B.txt, the two files that are
        // read.
        settings.corrections = dir.filePath(u"Canonical/Corrections.txt"_s);
        settings.local_book_names = dir.filePath(u"Src/Local-Book-Names.txt"_s);
        settings.prototype_dir = dir.filePath(u"Work"_s);
        settings.prototype_fallback_dir = dir.filePath(u"Src"_s);
        for (const char *sub : {"Music-Index", "Canonical", "Src", "Work"})
            QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    }
    QString path(const QString &rel) const { return dir.filePath(rel); }
    // Writes both files even when one has no content, since load_corrections treats a missing file
    // as an error but accepts an empty one.
    void corrections(const QByteArray &a, const QByteArray &b) const
    {
        write_bytes(path(u"Canonical/Corrections.A.txt"_s), a);
        write_bytes(path(u"Canonical/Corrections.B.txt"_s), b);
    }
    // Returns the unpacked JSON text, so tests can look for plain substrings without depending on
    // the compressed bytes.
    QByteArray book(const QString &name) const
    {
        return tw_gzip::read_file(path(u"Music-Index/"_s % name));
    }
};

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data is not a test itself: it
// supplies the rows that QFETCH reads in the slot of the same name without the suffix.
class TestFbMusicIndex : public QObject {
    Q_OBJECT
private slots:
    void book_json_layout();
    void packed_entries_come_back_as_packed();
    void clean_filename_data();
    void clean_filename();
    void correction_file_names_data();
    void correction_file_names();
    void corrections_map();
    void corrections_errors_data();
    void corrections_errors();
    void add_normalises_and_corrects();
    void save_writes_books_lists_and_prototypes();
    void save_without_entries();
    void save_keeps_colliding_books_apart();
    void save_removes_stale_books();
    void prototypes_fall_back_when_folder_unusable();
    void reading_side();
    void continuation_lines_join();
    void sheet_offset_layout_data();
    void sheet_offset_layout();
};

void TestFbMusicIndex::book_json_layout()
{
    IndexEntry first = entry("Caf\xc3\xa9 \xf0\x9f\x8e\xb7 \"q\"\\", "-");
    IndexEntry second = IndexEntry::object();
    // A null title or sheet must appear as JSON null; leaving the key out or writing an empty
    // string would fail the comparison.
    second["title"] = nullptr;
    second["sheet"] = nullptr;
    second["file"] = "b.csv";
    second["line"] = 12;
    second["composer"] = "\xc3\x89mile";
    // The book name is trimmed and its runs of blanks collapsed before it is written, so "  Two
    // blanks Book " gives "Two blanks Book". The text ends at the closing brace with no line end.
    const QByteArray json = book_json(u"  Two  blanks Book "_s, u"Orvalle"_s, {first, second});
    const QByteArray expected = "{\n"
                                "  \"local\": \"Two blanks Book\",\n"
                                "  \"source\": \"Orvalle\",\n"
                                "  \"contents\": [\n"
                                "    {\n"
                                "      \"title\": \"Caf\\u00e9 \\ud83c\\udfb7 \\\"q\\\"\\\\\",\n"
                                "      \"sheet\": \"-\",\n"
                                "      \"file\": \"raw.csv\",\n"
                                "      \"line\": 1\n"
                                "    },\n"
                                "    {\n"
                                "      \"title\": null,\n"
                                "      \"sheet\": null,\n"
                                "      \"file\": \"b.csv\",\n"
                                "      \"line\": 12,\n"
                                "      \"composer\": \"\\u00c9mile\"\n"
                                "    }\n"
                                "  ]\n"
                                "}";
    QCOMPARE(json, expected);
    // Without entries the array stays on one line as [], not as an opened and closed pair of
    // lines.
    QCOMPARE(book_json(u"E"_s, u"S"_s, {}),
             QByteArray("{\n  \"local\": \"E\",\n  \"source\": \"S\",\n  \"contents\": []\n}"));
}

void TestFbMusicIndex::packed_entries_come_back_as_packed()
{
    // Every kind of value an entry may hold, packed and unpacked, gives the object
    // it was, and the book text made one entry at a time is the text of the whole
    // tree.
    std::vector<IndexEntry> entries;
    IndexEntry scalars = IndexEntry::object();
    scalars["title"] = "Caf\xc3\xa9 \xf0\x9f\x8e\xb7 \"q\"\n\\";
    // A lone 0xC3 starts a two-byte UTF-8 sequence that never ends. Packing has to keep the byte
    // as it is, and dumping it needs the replace handler, because the default strict handler
    // throws on invalid UTF-8.
    scalars["bad"] = "cut \xc3";
    scalars["empty"] = "";
    scalars["null"] = nullptr;
    scalars["line"] = 1234567;
    scalars["negative"] = -42;
    // The lowest signed and highest unsigned 64-bit values do not fit one common integer type, and
    // a double cannot hold the unsigned one exactly, so packing must keep signed and unsigned
    // numbers apart.
    scalars["min"] = std::numeric_limits<std::int64_t>::min();
    scalars["big"] = std::numeric_limits<std::uint64_t>::max();
    scalars["yes"] = true;
    scalars["no"] = false;
    scalars["float"] = 0.1;
    entries.push_back(scalars);
    IndexEntry nested = IndexEntry::object();
    // "b" stands before "a" on purpose: members must come back in insertion order, not sorted by
    // key.
    nested["z"] = IndexEntry::object({{"b", 1}, {"a", IndexEntry::array({1, "x", nullptr})}});
    nested["empty object"] = IndexEntry::object();
    nested["empty array"] = IndexEntry::array();
    entries.push_back(nested);
    entries.push_back(IndexEntry::object());
    entries.push_back("not an object");
    // The first entry again. Duplicates are kept, so five entries go in and five must come out, in
    // the same order.
    entries.push_back(scalars);

    PackedEntries packed;
    for (const IndexEntry &entry : entries)
        packed.append(entry);
    QCOMPARE(packed.size(), qsizetype(entries.size()));
    const std::vector<IndexEntry> back = packed.unpacked();
    QCOMPARE(back.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        QVERIFY(back[i] == entries[i]);
        // The two comparisons complete each other. Equality in nlohmann::json treats 1 and 1.0 as
        // equal, while their dumps differ; the dump replaces bad bytes, so a changed bad byte
        // could slip through it, but not through the equality check above.
        QCOMPARE(back[i].dump(-1, ' ', false, IndexEntry::error_handler_t::replace),
                 entries[i].dump(-1, ' ', false, IndexEntry::error_handler_t::replace));
    }

    nlohmann::ordered_json tree = nlohmann::ordered_json::object();
    tree["local"] = "L";
    tree["source"] = "S";
    tree["contents"] = entries;
    // Indent 2 and ASCII-only output are the settings book_json has to match. "L" and "S" hold no
    // blanks, so name clean-up cannot cause a difference here.
    const std::string whole = tree.dump(2, ' ', true, nlohmann::json::error_handler_t::replace);
    QCOMPARE(book_json(u"L"_s, u"S"_s, back), QByteArray::fromStdString(whole));
}

void TestFbMusicIndex::clean_filename_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("expected");
    // The colon is dropped, the slash becomes a dash and each blank becomes its own underscore.
    // Unlike the name inside the JSON, blanks are neither collapsed nor trimmed: two give "__" and
    // the last one gives a final "_".
    QTest::newRow("blanks, slash, colon") << u"A: b/c  d "_s << u"A_b-c__d_"_s;
    QTest::newRow("backslash") << u"x\\y"_s << u"x-y"_s;
    QTest::newRow("accents") << u"Visbok för Jazz"_s << u"Visbok_for_Jazz"_s;
    // A tab counts as a control character and vanishes; it does not turn into an underscore as a
    // blank does.
    QTest::newRow("control characters") << u"a\tb\u0001c"_s << u"abc"_s;
    QTest::newRow("dots stay") << u"Vol.2"_s << u"Vol.2"_s;
}

void TestFbMusicIndex::clean_filename()
{
    QFETCH(QString, local);
    QFETCH(QString, expected);
    QCOMPARE(fb_music_index::clean_filename(local), expected);
}

void TestFbMusicIndex::correction_file_names_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("a");
    // The letter goes in before the extension. The other rows fix what counts as one: only the
    // last dot of the file name, not a dot in a folder name and not the leading dot of a hidden
    // file. With no extension, ".A.txt" is appended.
    QTest::newRow("txt") << u"/d/Canonical/Corrections.txt"_s
                         << u"/d/Canonical/Corrections.A.txt"_s;
    QTest::newRow("no extension") << u"/d/Fixes"_s << u"/d/Fixes.A.txt"_s;
    QTest::newRow("dot in folder") << u"/d.x/Fixes"_s << u"/d.x/Fixes.A.txt"_s;
    QTest::newRow("hidden file") << u"/d/.fixes"_s << u"/d/.fixes.A.txt"_s;
    QTest::newRow("two dots") << u"/d/a.b.txt"_s << u"/d/a.b.A.txt"_s;
}

void TestFbMusicIndex::correction_file_names()
{
    QFETCH(QString, setting);
    QFETCH(QString, a);
    QCOMPARE(correction_file(setting, u'A'), a);
}

void TestFbMusicIndex::corrections_map()
{
    Fixture fx;
    // Fields are trimmed, blank lines skipped, and a later line for the same key wins, also across
    // files, as B is read after A. A third field is allowed but does not reach the map. B starts
    // with a byte order mark, which must not become part of the key "Both"; its literal is split
    // there because the B would otherwise be read as another hex digit of the escape.
    fx.corrections("Blue Moon|Blue Moon Corrected\n"
                   "  Twice  |  first  \n"
                   "Twice|second\n"
                   "Three Fields | Three Done | Canonical Name\n"
                   "\n"
                   "Both|from A\n"
                   "Emptied|\n",
                   "\xef\xbb\xbf"
                   "Both | from B\r\n"
                   "  \n"
                   "lower case|kept lower case\n");
    FbMusicIndex fb(fx.settings);
    fb.load_corrections();
    // "Emptied" maps to an empty string and is not left out; add relies on that difference, since
    // a correction to nothing is still a correction.
    const QHash<QString, QString> expected = {
        {u"Blue Moon"_s, u"Blue Moon Corrected"_s},
        {u"Twice"_s, u"second"_s},
        {u"Three Fields"_s, u"Three Done"_s},
        {u"Both"_s, u"from B"_s},
        {u"Emptied"_s, u""_s},
        {u"lower case"_s, u"kept lower case"_s},
    };
    QCOMPARE(fb.corrections(), expected);

    // A second load starts anew; old Mac line ends split lines as LF does.
    fx.corrections("Only|One\rTwo|2\r", "");
    fb.load_corrections();
    QCOMPARE(fb.corrections(),
             (QHash<QString, QString>{{u"Only"_s, u"One"_s}, {u"Two"_s, u"2"_s}}));
}

void TestFbMusicIndex::corrections_errors_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    // A line needs one or two bars. Here the second line of B has none, after a good line and a
    // good file A, so one bad line is enough to stop the load; the next row has three.
    QTest::newRow("no bar in B") << QByteArray("x|y\n") << QByteArray("ok|fine\nnothing\n");
    QTest::newRow("three bars") << QByteArray("a|b|c|d\n") << QByteArray();
}

void TestFbMusicIndex::corrections_errors()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    Fixture fx;
    fx.corrections(a, b);
    FbMusicIndex fb(fx.settings);
    // The message itself goes to standard error; the converter tests read it.
    try {
        fb.load_corrections();
        QFAIL("no exit request");
    } catch (const ExitRequest &request) {
        QCOMPARE(request.status, 1);
    }

    QFile::remove(fx.path(u"Canonical/Corrections.B.txt"_s));
    fx.corrections("fine|ok\n", "fine|ok\n");
    // Both files held good lines just before, so the absent B is the only reason left to fail.
    // This raises TracedError with the path, not an ExitRequest.
    QFile::remove(fx.path(u"Canonical/Corrections.B.txt"_s));
    try {
        fb.load_corrections();
        QFAIL("missing file accepted");
    } catch (const TracedError &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(fx.path(u"Canonical/Corrections.B.txt"_s)));
    }
}

void TestFbMusicIndex::add_normalises_and_corrects()
{
    Fixture fx;
    // The lookup uses the cleaned title, so only cleaned keys can match. "  12  Blue \t Moon "
    // loses its number and extra blanks, becomes "Blue Moon" and finds its correction. "12 Raw
    // Form" and "Two  Blanks" are looked up as "Raw Form" and "Two Blanks", so the last two lines
    // never apply.
    fx.corrections("Blue Moon|blue moon, as written\n"
                   "Emptied|\n"
                   "12 Raw Form|never used\n"
                   "Two  Blanks|never used either\n",
                   "");
    FbMusicIndex fb(fx.settings);
    fb.load_corrections();
    const char *titles[] = {
        "  12  Blue \t Moon ", "   ", "", "Emptied", "12 Raw Form", "Two  Blanks",
        "man i love, the"};
    for (const char *title : titles)
        fb.add(u"Book"_s, entry(title));
    QCOMPARE(fb.book_names(), QStringList{u"Book"_s});
    const std::vector<IndexEntry> got = fb.entries(u"Book"_s);
    QCOMPARE(got.size(), size_t(7));
    const auto title = [&](size_t i) { return got[i].at("title"); };
    // The corrected text is taken exactly as written, in lower case, whereas the uncorrected "man
    // i love, the" below is capitalised and gets its article moved to the front. Comparing dumps,
    // quotes included, keeps a string apart from null.
    QCOMPARE(title(0).dump(), std::string("\""
                                          "blue moon, as written"
                                          "\""));
    // Titles that are blank or empty on arrival become null, while a title corrected to nothing,
    // checked next, stays an empty string.
    QVERIFY(title(1).is_null());
    QVERIFY(title(2).is_null());
    QCOMPARE(title(3).dump(), std::string("\""
                                          ""
                                          "\""));
    QCOMPARE(title(4).dump(), std::string("\""
                                          "Raw Form"
                                          "\""));
    QCOMPARE(title(5).dump(), std::string("\""
                                          "Two Blanks"
                                          "\""));
    QCOMPARE(title(6).dump(), std::string("\""
                                          "The Man I Love"
                                          "\""));
    // "title" stays the first member, the others keep their order.
    QCOMPARE(got[0].begin().key(), std::string("title"));
    QCOMPARE(std::next(got[0].begin(), 3).key(), std::string("line"));
}

void TestFbMusicIndex::save_writes_books_lists_and_prototypes()
{
    Fixture fx;
    fx.corrections("", "");
    FbMusicIndex fb(fx.settings);
    fb.load_corrections();
    // The double and trailing blanks show which form of the name each output uses:
    // Local-Book-Names.txt keeps it raw, the prototypes and the JSON collapse and trim it, and the
    // file name has one underscore per blank.
    const QString odd = u"My  Odd Book "_s;
    fb.add(u"Zeta"_s, entry("Zed"));
    fb.add(odd, entry("One"));
    fb.add(odd, entry("Two"));
    fb.add(u"Ärger"_s, entry("Umlaut"));
    fb.set_music_file(odd, u"first/path.pdf"_s);
    // The first path set for a book wins, so this call must change nothing. Books without a path
    // get their own name plus ".pdf" in Proto-Canonical2File.txt.
    fb.set_music_file(odd, u"second/path.pdf"_s);
    fb.save(u"Orvalle"_s, u"Orv"_s);

    // Books are listed in code-point order, not in the order added and not by locale, which is why
    // "Ärger" comes after "Zeta".
    QCOMPARE(read_bytes(fx.path(u"Src/Local-Book-Names.txt"_s)),
             QByteArray("My  Odd Book \nZeta\n\xc3\x84rger\n"));
    QCOMPARE(read_bytes(fx.path(u"Work/Proto-Local2Canon.txt"_s)),
             QByteArray("My Odd Book | My Odd Book\nZeta | Zeta\n\xc3\x84rger | \xc3\x84rger\n"));
    QCOMPARE(read_bytes(fx.path(u"Work/Proto-Sheet-Offsets.txt"_s)),
             QByteArray("My Odd Book | (1, 0)\nZeta | (1, 0)\n\xc3\x84rger | (1, 0)\n"));
    QCOMPARE(read_bytes(fx.path(u"Work/Proto-Canonical2File.txt"_s)),
             QByteArray("My Odd Book | first/path.pdf\nZeta | Zeta.pdf\n"
                        "\xc3\x84rger | \xc3\x84rger.pdf\n"));

    QDir mi(fx.settings.music_index_dir);
    QStringList files = mi.entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, (QStringList{u"Orv-Arger.json.gz"_s, u"Orv-My__Odd_Book_.json.gz"_s,
                                 u"Orv-Zeta.json.gz"_s}));
    const QByteArray odd_json = fx.book(u"Orv-My__Odd_Book_.json.gz"_s);
    QVERIFY(odd_json.startsWith("{\n  \"local\": \"My Odd Book\",\n  \"source\": \"Orvalle\",\n"));
    QVERIFY(odd_json.contains("\"title\": \"One\""));
    QVERIFY(odd_json.contains("\"title\": \"Two\""));

    // The same input gives the same bytes.
    const QByteArray before = read_bytes(mi.filePath(u"Orv-Zeta.json.gz"_s));
    // Saving does not use up the entries, so it can be repeated. A gzip header has room for a
    // modification time; that field must not follow the clock if equal input is to give equal
    // files.
    fb.save(u"Orvalle"_s, u"Orv"_s);
    QCOMPARE(read_bytes(mi.filePath(u"Orv-Zeta.json.gz"_s)), before);
}

void TestFbMusicIndex::save_without_entries()
{
    Fixture fx;
    write_bytes(fx.path(u"Src/Local-Book-Names.txt"_s), "old\n");
    // This name has the prefix of the source being saved, so a run with entries would delete it as
    // stale. With no entries that clean-up is skipped, although all four lists are still rewritten
    // as empty files.
    write_bytes(fx.path(u"Music-Index/Vlk-Old.json.gz"_s), "x");
    FbMusicIndex fb(fx.settings);
    fb.save(u"Velk"_s, u"Vlk"_s);
    for (const char *name : {"Src/Local-Book-Names.txt", "Work/Proto-Local2Canon.txt",
                             "Work/Proto-Sheet-Offsets.txt", "Work/Proto-Canonical2File.txt"})
        QCOMPARE(read_bytes(fx.path(QString::fromLatin1(name))), QByteArray());
    // The books of the last run that found any stay.
    QCOMPARE(QDir(fx.settings.music_index_dir).entryList(QDir::Files),
             QStringList{u"Vlk-Old.json.gz"_s});
}

void TestFbMusicIndex::save_keeps_colliding_books_apart()
{
    Fixture fx;
    FbMusicIndex fb(fx.settings);
    // All three clean to "A_B".
    fb.add(u"A B"_s, entry("First"));
    fb.add(u"A_B"_s, entry("Second"));
    fb.add(u"A:_B"_s, entry("Third"));
    fb.save(u"Orvalle"_s, u"Orv"_s);
    // Code-point order: "A B" < "A:_B" < "A_B".
    QVERIFY(fx.book(u"Orv-A_B.json.gz"_s).contains("\"First\""));
    QVERIFY(fx.book(u"Orv-A_B-2.json.gz"_s).contains("\"Third\""));
    QVERIFY(fx.book(u"Orv-A_B-3.json.gz"_s).contains("\"Second\""));
}

void TestFbMusicIndex::save_removes_stale_books()
{
    Fixture fx;
    // Only Orv-Gone.json.gz may go. The prefix is matched with its dash, so Orvx-Other stays, and
    // the ending must be .json.gz, so Orv-notes.txt stays.
    for (const char *name :
         {"Orv-Gone.json.gz", "Orvx-Other.json.gz", "Vlk-Else.json.gz", "Orv-notes.txt"})
        write_bytes(fx.path(u"Music-Index/"_s % QString::fromLatin1(name)), "x");
    FbMusicIndex fb(fx.settings);
    fb.add(u"Kept"_s, entry("T"));
    fb.save(u"Orvalle"_s, u"Orv"_s);
    QStringList files = QDir(fx.settings.music_index_dir).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, (QStringList{u"Orv-Kept.json.gz"_s, u"Orv-notes.txt"_s, u"Orvx-Other.json.gz"_s,
                                 u"Vlk-Else.json.gz"_s}));
}

void TestFbMusicIndex::prototypes_fall_back_when_folder_unusable()
{
    Fixture fx;
    // save does not create this folder; it writes the prototypes to prototype_fallback_dir, which
    // is Src here.
    fx.settings.prototype_dir = fx.path(u"no-such-folder"_s);
    FbMusicIndex fb(fx.settings);
    fb.add(u"B"_s, entry("T"));
    fb.save(u"Orvalle"_s, u"Orv"_s);
    QCOMPARE(read_bytes(fx.path(u"Src/Proto-Local2Canon.txt"_s)), QByteArray("B | B\n"));

    // Without a folder for the book-name list the run fails, naming the file.
    fx.settings.local_book_names = fx.path(u"missing/Local-Book-Names.txt"_s);
    // The prototype folder is still unusable, but its fallback works, so only the book-name list
    // can make this save fail; that list has no fallback.
    fb.set_settings(fx.settings);
    try {
        fb.save(u"Orvalle"_s, u"Orv"_s);
        QFAIL("save into a missing folder succeeded");
    } catch (const TracedError &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(fx.settings.local_book_names));
    }
}

void TestFbMusicIndex::reading_side()
{
    Fixture fx;
    FbMusicIndex fb(fx.settings);
    fb.add(u"One"_s, entry("Alpha"));
    fb.add(u"Two"_s, entry("Beta"));
    fb.save(u"Orvalle"_s, u"Orv"_s);
    // Guards the match on the source name. If a request for "Orv" also took in "Orvx", this empty
    // object would reach the callback and at("local") would throw.
    write_bytes(fx.path(u"Music-Index/Orvx-Not.json.gz"_s), tw_gzip::compress("{}"));
    write_bytes(fx.path(u"Music-Index/Nodash"_s), "");
    write_bytes(fx.path(u"Music-Index/.hidden-x.json.gz"_s), "");

    // A source is the part of the file name before the dash, or the whole name when there is none,
    // as with Nodash. Hidden files are skipped and Orv, which has two books, is listed once. The
    // order is not promised, hence the sort.
    QStringList srcs = fb.get_srcs_from_index();
    srcs.sort();
    QCOMPARE(srcs, (QStringList{u"Nodash"_s, u"Orv"_s, u"Orvx"_s}));

    QStringList seen;
    fb.traverse_sources([&](const QString &src) { seen << src; });
    seen.sort();
    QCOMPARE(seen, srcs);

    QMap<QString, QString> locals;
    fb.get_music_index_data_by_src(
        u"Orv"_s, [&](const QString &src, const nlohmann::ordered_json &book, const QString &file) {
            // A failed QCOMPARE in here leaves only the lambda, not the test. The failure is still
            // recorded, and the map compared afterwards shows whether both books arrived.
            QCOMPARE(src, u"Orv"_s);
            locals.insert(file, QString::fromStdString(book.at("local").get<std::string>()));
            QCOMPARE(book.at("contents").size(), size_t(1));
        });
    QCOMPARE(locals, (QMap<QString, QString>{{u"Orv-One.json.gz"_s, u"One"_s},
                                             {u"Orv-Two.json.gz"_s, u"Two"_s}}));

    // The gzip layer is sound and only the JSON inside is broken, so the error has to come from
    // parsing and still name the file.
    write_bytes(fx.path(u"Music-Index/Bad-Book.json.gz"_s), tw_gzip::compress("{ not json"));
    try {
        fb.get_music_index_data_by_src(u"Bad"_s, [](auto &&...) {});
        QFAIL("broken JSON accepted");
    } catch (const TracedError &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(u"Bad-Book.json.gz"_s));
    }
}

void TestFbMusicIndex::continuation_lines_join()
{
    // Only the backslash is removed. The blank before it and the four that indent the next line
    // remain, giving five between the pairs. Empty lines and # lines pass through unchanged.
    QCOMPARE(continuation_lines({u"Book | (1, 2) \\"_s, u"    (3, 4)"_s, u""_s, u"# c"_s}, u"f"_s),
             (QStringList{u"Book | (1, 2)     (3, 4)"_s, u""_s, u"# c"_s}));
    QCOMPARE(continuation_lines({u"a\\"_s, u"b\\"_s, u"c"_s}, u"f"_s), QStringList{u"abc"_s});
    try {
        // A backslash on the last line has nothing to join and is an error. The second argument is
        // only a name for the message, so no such file needs to exist.
        continuation_lines({u"a"_s, u"b\\"_s}, u"/x/Sheet-Offsets.txt"_s);
        QFAIL("final backslash accepted");
    } catch (const TracedError &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(u"/x/Sheet-Offsets.txt"_s));
    }
    // Read from a file, every kind of line end ends a line.
    Fixture fx;
    // One file mixes CR, CRLF and LF. CRLF must count as one line end, and the final LF must not
    // add an empty fourth line.
    write_bytes(fx.path(u"offsets.txt"_s), "A | (1, 2) \\\r    (3, 4)\rB\r\nC\n");
    QCOMPARE(continuation_lines_of_file(fx.path(u"offsets.txt"_s)),
             (QStringList{u"A | (1, 2)     (3, 4)"_s, u"B"_s, u"C"_s}));
}

void TestFbMusicIndex::sheet_offset_layout_data()
{
    QTest::addColumn<int>("pairs");
    QTest::addColumn<QString>("expected");
    // Both bounds are included. Pair i is (i * 10, i - 3), so the first is (0, -3), which also
    // covers negative offsets; sheet_offset_layout builds its list by the same formula.
    const auto pairs_text = [](int from, int to) {
        QStringList parts;
        for (int i = from; i <= to; ++i)
            parts << u"(%1, %2)"_s.arg(i * 10).arg(i - 3);
        return parts.join(u' ');
    };
    const QString join = u" \\\n    "_s;
    // With no pairs the bar and the blank after it are still written.
    QTest::newRow("0") << 0 << u"My Book | \n"_s;
    QTest::newRow("3") << 3 << u"My Book | "_s % pairs_text(0, 2) % u'\n';
    // Eight pairs fill a line, and a break comes only when another pair follows: 9 splits into 8
    // and 1, 17 into 8, 8 and 1. A break after exactly eight would leave a final backslash, which
    // continuation_lines rejects.
    QTest::newRow("8") << 8 << u"My Book | "_s % pairs_text(0, 7) % u'\n';
    QTest::newRow("9") << 9 << u"My Book | "_s % pairs_text(0, 7) % join % pairs_text(8, 8) % u'\n';
    QTest::newRow("17") << 17
                        << u"My Book | "_s % pairs_text(0, 7) % join % pairs_text(8, 15) % join %
                               pairs_text(16, 16) % u'\n';
}

void TestFbMusicIndex::sheet_offset_layout()
{
    QFETCH(int, pairs);
    QFETCH(QString, expected);
    std::vector<std::pair<QString, int>> list;
    for (int i = 0; i < pairs; ++i)
        list.emplace_back(QString::number(i * 10), i - 3);
    QCOMPARE(do_user::sheet_offset_line(u"My  Book"_s, list), expected);
}

// Runs the tests without creating an application object, so code under test here cannot count on a
// QCoreApplication or its event loop.
QTEST_APPLESS_MAIN(TestFbMusicIndex)
#include "test_fb_music_index.moc"
