// The nine converters as child processes of the executable, each on a fixture of
// its own: configuration, correction files, package data and user data.

#include "core/fb_config.h"
#include "core/tw_constants.h"
#include "core/tw_gzip.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using tw_test::read_bytes;
using tw_test::write_bytes;

namespace {

// These are the folder names under Index-Sources. The fixture makes one folder for each on both
// the package and the user side, and failures() walks the list again to fill them. Lower-cased and
// put after "do_", a name gives the command that converts the source.
const QStringList all_sources = {u"Orvalle"_s,   u"Buffalo"_s,   u"ExtractedIndex"_s,
                                 u"Brenmoor"_s,  u"Dunthorpe"_s, u"Velk"_s,
                                 u"Skrivarna"_s, u"StompBox"_s,  u"User"_s};

// A JSON member value as the book files write it, for ASCII test texts.
QByteArray js(const char *text)
{
    // A null pointer becomes the bare word null, while an empty text becomes a pair of quotes. The
    // tests depend on the difference: StompBox writes null for a sheet column that is absent and
    // "" for one that is there but empty.
    if (!text)
        return "null";
    QByteArray out = "\"";
    for (const char *p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + '"';
}

using Members = QList<std::pair<QByteArray, QByteArray>>;

// The order of the members counts, because the finished text is compared byte for byte. The line
// number is a bare JSON number while the sheet is a string. Sources that also write a composer put
// it elsewhere in the order and therefore build their own lists.
Members entry(const char *title, const char *sheet, const char *file, int line)
{
    return {{"title", js(title)},
            {"sheet", js(sheet)},
            {"file", js(file)},
            {"line", QByteArray::number(line)}};
}

// The expected text of a book file, laid out by hand.
QByteArray book_text(const char *local, const char *source, const QList<Members> &entries)
{
    // Indentation, commas and the missing line end after the last brace are all part of the
    // expected bytes. A change to the converters' JSON layout has to be repeated here, and it then
    // shows in each test that compares a whole book.
    QByteArray out = "{\n  \"local\": " + js(local) + ",\n  \"source\": " + js(source) +
                     ",\n  \"contents\": [\n";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        out += "    {\n";
        for (qsizetype k = 0; k < entries[i].size(); ++k) {
            out += "      \"" + entries[i][k].first + "\": " + entries[i][k].second;
            // A comma follows each member but the last, and the same holds for the entries below.
            // With two entries the first closes with "}," and the second with "}".
            out += k + 1 < entries[i].size() ? ",\n" : "\n";
        }
        out += i + 1 < entries.size() ? "    },\n" : "    }\n";
    }
    return out + "  ]\n}";
}

// What one child process left behind: its exit status, both output streams whole, and the parts of
// the error stream that the tests look at, sorted out by Fixture::run(). The status starts at -1,
// so an unfilled result does not pass for a success.
struct Result {
    int status = -1;
    QString out;
    QString err;
    // The lines of the two book lists, without the warnings around them.
    QStringList included;
    // The lines keep the three blanks they are printed with, so a book whose name is empty shows
    // up as a line of just three blanks, and a name that starts with a blank has four.
    QStringList omitted;
    QStringList warnings;
};

// A private set of folders for one test: configuration, user data and package data below one
// temporary folder, which QTemporaryDir removes when the fixture goes out of scope. Tests fill it
// with put(), start converters with run() and then read the results back. Several runs on one
// fixture see each other's files, which some tests make use of.
class Fixture {
public:
    QTemporaryDir dir;
    // The three roots handed to the executable. User data and package data each have an
    // Index-Sources folder with the same source names below it, so take care which side a path
    // belongs to: put(), source_dir() and proto() mean the package, user_file() means the user
    // data.
    QString conf, data, pkg;

    Fixture()
    {
        conf = dir.filePath(u"conf"_s);
        data = dir.filePath(u"data"_s);
        pkg = dir.filePath(u"pkg"_s);
        QDir().mkpath(conf);
        QDir().mkpath(data % u"/Music-Index"_s);
        // The source folders exist from the start, but no Raw-Index folder inside them. That is
        // what without_raw_index() builds on; tests that need an empty Raw-Index make it
        // themselves.
        for (const QString &source : all_sources) {
            QDir().mkpath(data % u"/Index-Sources/"_s % source);
            QDir().mkpath(pkg % u"/Index-Sources/"_s % source);
        }
        write_config();
        // Defaults for each test. The first file has no blanks around the bar and the second has
        // them, so both spellings get parsed. The Blue Moon pair is the one that shows in the
        // expected books, as "Blue Moon (Corrected)".
        corrections("Blue Moon|Blue Moon (Corrected)\n", "Ignored Title | The Ignored\n");
    }

    // The template with this host's subsection, as the first start writes it.
    void write_config() const
    {
        QString text = QString::fromUtf8(
            read_bytes(QStringLiteral(TW_SOURCE_DIR "/resources/tarnwick.conf.proto")));
        const QString host = Config::safe_hostname(Const().Hostname);
        // The block to copy runs from the prototype header up to the ruled line above [Source].
        // Both marks must match the template text exactly, line end included, so rewording the
        // template there breaks every test that builds a fixture.
        const qsizetype start = text.indexOf(u"[[ProtoHostnameSection]]"_s);
        const qsizetype end = text.indexOf(
            u"# =========================================================\n[Source]"_s);
        // A failure here returns from this function alone and leaves no configuration file behind;
        // the constructor and the test that called it carry on, with the failure already recorded.
        // QVERIFY needs a function that returns void, which is why the work is not done in the
        // constructor itself.
        QVERIFY(start > 0 && end > start);
        QString block = text.mid(start, end - start);
        block.replace(u"[[ProtoHostnameSection]]"_s, u"[["_s % host % u"]]"_s);
        // The renamed copy goes in behind the block it was taken from, so the prototype section
        // stays in the file. Inserting comes last because it would shift the positions found
        // above.
        text.insert(end, block);
        write_bytes(conf % u"/tarnwick_qt.conf"_s, text.toUtf8());
    }
    void corrections(const QByteArray &a, const QByteArray &b) const
    {
        write_bytes(data % u"/Canonical/Corrections.A.txt"_s, a);
        write_bytes(data % u"/Canonical/Corrections.B.txt"_s, b);
    }
    QString source_dir(const QString &source) const { return pkg % u"/Index-Sources/"_s % source; }
    // Writes a file of the source's package folder, with rel relative to it. Callers pass nested
    // paths such as Raw-Index/deep/er/Book.csv without making the folders first, so this depends
    // on write_bytes to create them.
    void put(const QString &source, const QString &rel, const QByteArray &bytes) const
    {
        write_bytes(source_dir(source) % u'/' % rel, bytes);
    }

    // Runs the executable to its end and splits its error stream. Configuration and user data go
    // in as arguments, the package folder through the environment, so the installed or source
    // package data is not touched.
    Result run(const QString &command) const
    {
        const tw_test::Run run = tw_test::run_exe(
            {command, conf, data}, tw_test::RunSetup().env(u"TARNWICK_PACKAGE_DATA"_s, pkg));
        Result r;
        r.status = run.status;
        r.out = run.out;
        r.err = run.err;
        // The list that indented lines currently belong to. It is null outside the two book lists,
        // so an indented line elsewhere in the output is not taken for a book.
        QStringList *list = nullptr;
        for (const QString &line : r.err.split(u'\n')) {
            // Tested before the headings and without changing the current list: a warning printed
            // in the middle of a book list is set aside, and the book lines after it still count.
            if (line.startsWith(u"WARNING:"_s)) {
                r.warnings << line;
            } else if (line == u"Included books: "_s) {
                // The heading has to match whole, with the blank after its colon. If the program's
                // wording changes, both lists stay empty and the comparisons on them fail.
                list = &r.included;
            } else if (line == u"Omitted books: "_s) {
                list = &r.omitted;
            } else if (list && line.startsWith(u"   "_s)) {
                *list << line;
            } else {
                // Anything else, an empty line included, closes the list.
                list = nullptr;
            }
        }
        return r;
    }

    // Names of the visible files in Music-Index, those of other sources and leftovers of the setup
    // included, so a comparison also shows what a run failed to remove or removed too much of.
    QStringList book_files() const
    {
        QStringList names = QDir(data % u"/Music-Index"_s).entryList(QDir::Files);
        // QDir sorts without regard to case by default. This second sort goes by code point and
        // gives the order the expected lists are written in: "Buf-Fake2" before "Buf-_Real_Book"
        // before "Buf-real_book", since F, _ and r follow one another in that way.
        names.sort();
        return names;
    }
    // Returns the unpacked JSON text. The placeholder files that tests plant with the content
    // "old" are not gzip data and have to be read with read_bytes instead.
    QByteArray book(const QString &name) const
    {
        return tw_gzip::read_file(data % u"/Music-Index/"_s % name);
    }
    // Reads a list from the user side of the source. Tests compare the result with "<missing>"
    // where no such file may exist, which keeps a file that was not written apart from one written
    // empty.
    QByteArray user_file(const QString &source, const QString &name) const
    {
        return read_bytes(data % u"/Index-Sources/"_s % source % u'/' % name);
    }
    QByteArray proto(const QString &source, const QString &name) const
    {
        return read_bytes(source_dir(source) % u'/' % name);
    }
};

// For lists whose order comes from the walk through the folders, which a test should not fix.
// Where the program sorts its list itself, the tests compare r.included directly, so that the
// order is checked as well.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A macro and not a function, because QVERIFY2 must return from the test itself when the run
// fails, and because it declares r for the lines after it. It therefore fits once in a scope; a
// second run in the same test calls run() and takes another name.
#define RUN_OK(fx, command)                                                                        \
    const Result r = (fx).run(command);                                                            \
    QVERIFY2(r.status == 0, qPrintable(u"status %1\n"_s.arg(r.status) % r.err))

} // namespace

// Qt Test calls each private slot as a test, except that a slot ending in _data supplies the rows
// for the one without the suffix. Each test builds its own fixture, so the order of the slots
// carries no meaning and no test sees the files of another.
class TestConverters : public QObject {
    Q_OBJECT
private slots:
    void orvalle();
    void buffalo();
    void extractedindex();
    void brenmoor();
    void dunthorpe();
    void velk();
    void skrivarna();
    void stompbox();
    void user();
    void without_raw_index();
    void no_entries_keep_books_data();
    void no_entries_keep_books();
    void old_mac_line_ends();
    void latin1_lines();
    void nul_bytes_refused();
    void special_files_skipped();
    void memory_stays_near_raw_size();
    void failures_data();
    void failures();
    void package_data_twice();
};

void TestConverters::orvalle()
{
    Fixture fx;
    fx.put(u"Orvalle"_s, u"Local-Exclusions.txt"_s, "Excluded Book\n");
    fx.put(u"Orvalle"_s, u"Raw-Index/Book.csv"_s,
           "# comment,9\nFirst,1\n\nSecond,2\n #not a comment,3\nOnly Title\n"
           "\"Quoted, Title\",\"4\"\n12 blue  moon,\n");
    // A second file of the same name further down adds to the same book. Its entry follows those
    // of the upper file and has its own line number 1, and since "file" holds the bare name, the
    // two files look alike in the result.
    fx.put(u"Orvalle"_s, u"Raw-Index/deep/er/Book.csv"_s, "Third,7\n");
    fx.put(u"Orvalle"_s, u"Raw-Index/deep/Nested.csv"_s, "Nested Tune,5\n");
    // A leading comma hides a file but not a folder: Inside.csv is read, ",Skipped.csv" is not. Of
    // the three files after them, the first two drop out by their suffix, which is matched with
    // its case, and the last by the exclusion list.
    fx.put(u"Orvalle"_s, u"Raw-Index/,folder/Inside.csv"_s, "In Comma Folder,1\n");
    fx.put(u"Orvalle"_s, u"Raw-Index/,Skipped.csv"_s, "X,1\n");
    fx.put(u"Orvalle"_s, u"Raw-Index/Upper.CSV"_s, "X,1\n");
    fx.put(u"Orvalle"_s, u"Raw-Index/notes.txt"_s, "X,1\n");
    fx.put(u"Orvalle"_s, u"Raw-Index/Excluded Book.csv"_s, "X,1\n");
    // Both are there before the run. Orv-Stale must go, since no book of that name is made any
    // more, and Orvx-Other must stay, which shows that the clean-up matches the prefix with its
    // dash.
    write_bytes(fx.data % u"/Music-Index/Orv-Stale.json.gz"_s, "old");
    write_bytes(fx.data % u"/Music-Index/Orvx-Other.json.gz"_s, "other");

    RUN_OK(fx, u"do_orvalle"_s);
    QCOMPARE(r.out, QString());
    QCOMPARE(sorted(r.included), (QStringList{u"   Book"_s, u"   Inside"_s, u"   Nested"_s}));
    QCOMPARE(r.omitted, QStringList{u"   Excluded Book"_s});
    QCOMPARE(r.warnings, QStringList());
    QCOMPARE(fx.book_files(), (QStringList{u"Orv-Book.json.gz"_s, u"Orv-Inside.json.gz"_s,
                                           u"Orv-Nested.json.gz"_s, u"Orvx-Other.json.gz"_s}));
    QCOMPARE(fx.book(u"Orv-Book.json.gz"_s),
             book_text("Book", "Orvalle",
                       {entry("First", "1", "Book.csv", 2), entry("Second", "2", "Book.csv", 3),
                        entry("#Not A Comment", "3", "Book.csv", 4),
                        entry("Only Title", "-", "Book.csv", 5),
                        entry("Quoted, Title", "4", "Book.csv", 6),
                        entry("Blue Moon (Corrected)", "-", "Book.csv", 7),
                        entry("Third", "7", "Book.csv", 1)}));
    QCOMPARE(fx.book(u"Orv-Inside.json.gz"_s),
             book_text("Inside", "Orvalle", {entry("In Comma Folder", "1", "Inside.csv", 1)}));
    QCOMPARE(fx.user_file(u"Orvalle"_s, u"Local-Book-Names.txt"_s),
             QByteArray("Book\nInside\nNested\n"));
    // The prototypes land in the package folder, next to the input, with one line per included
    // book. Excluded books do not appear in them.
    QCOMPARE(fx.proto(u"Orvalle"_s, u"Proto-Local2Canon.txt"_s),
             QByteArray("Book | Book\nInside | Inside\nNested | Nested\n"));
    QCOMPARE(fx.proto(u"Orvalle"_s, u"Proto-Sheet-Offsets.txt"_s),
             QByteArray("Book | (1, 0)\nInside | (1, 0)\nNested | (1, 0)\n"));
    QCOMPARE(fx.proto(u"Orvalle"_s, u"Proto-Canonical2File.txt"_s),
             QByteArray("Book | Book.pdf\nInside | Inside.pdf\nNested | Nested.pdf\n"));
}

void TestConverters::buffalo()
{
    Fixture fx;
    fx.put(u"Buffalo"_s, u"Local-Exclusions.txt"_s, "Real Book\n");
    // The columns are book, title, sheet, composer, lyricist. The exclusion matches the exact
    // name, so "real book" and " Real Book" are kept as books of their own. Fields past the fifth
    // are ignored, and a line break inside quotes turns into a blank in the title.
    fx.put(u"Buffalo"_s, u"Raw-Index/buffalo-index.csv.gz"_s,
           tw_gzip::compress("Real Book,Tune One,1,Comp A,Lyr A\n"
                             "real book,Tune Two,2,Comp B,-\n"
                             " Real Book,Tune Three,3,Comp C,--\n"
                             ",Empty Book Tune,4,C,L\n"
                             "\"Fake, Vol 1\",\"Tune \"\"Four\"\"\",,\"Comp, D\",\n"
                             "short,line\n"
                             "\n"
                             "Fake2,\"Two\nLines\",5,C,L,extra\n"));
    RUN_OK(fx, u"do_buffalo"_s);
    QCOMPARE(r.out, QString());
    // Sorted by code point: the blank before the capital before the small letter.
    QCOMPARE(r.included, (QStringList{u"    Real Book"_s, u"   Fake, Vol 1"_s, u"   Fake2"_s,
                                      u"   real book"_s}));
    // Two reasons to be omitted meet here: Real Book stands in the exclusion list, and the row
    // that starts with a comma has an empty book name, printed as three blanks.
    QCOMPARE(sorted(r.omitted), (QStringList{u"   "_s, u"   Real Book"_s}));
    QCOMPARE(r.warnings.size(), 2);
    QVERIFY(r.warnings[0].contains(u"buffalo-index.csv.gz line 6"_s));
    QVERIFY(r.warnings[1].contains(u"buffalo-index.csv.gz line 7"_s));
    // Blanks become underscores in a file name while the comma stays. The leading blank of " Real
    // Book" survives there as well, which keeps its file apart from that of another spelling.
    QCOMPARE(fx.book_files(),
             (QStringList{u"Buf-Fake,_Vol_1.json.gz"_s, u"Buf-Fake2.json.gz"_s,
                          u"Buf-_Real_Book.json.gz"_s, u"Buf-real_book.json.gz"_s}));
    const char *file = "buffalo-index.csv.gz";
    const auto buf = [&](const char *title, const char *composer, const char *sheet, int line,
                         const char *lyricist) {
        Members m{{"title", js(title)},
                  {"composer", js(composer)},
                  {"sheet", js(sheet)},
                  {"file", js(file)},
                  {"line", QByteArray::number(line)}};
        // A null lyricist leaves the member out altogether, unlike js(), which would write null.
        // The raw values "-" and "--" are expected to drop the member, while an empty field keeps
        // it as an empty text, as for Fake, Vol 1.
        if (lyricist)
            m.append({"lyricist", js(lyricist)});
        return m;
    };
    QCOMPARE(fx.book(u"Buf-real_book.json.gz"_s),
             book_text("real book", "Buffalo", {buf("Tune Two", "Comp B", "2", 2, nullptr)}));
    // The "local" member is trimmed, although the file name and the list of local names below keep
    // the leading blank.
    QCOMPARE(fx.book(u"Buf-_Real_Book.json.gz"_s),
             book_text("Real Book", "Buffalo", {buf("Tune Three", "Comp C", "3", 3, nullptr)}));
    QCOMPARE(fx.book(u"Buf-Fake,_Vol_1.json.gz"_s),
             book_text("Fake, Vol 1", "Buffalo", {buf("Tune \"Four\"", "Comp, D", "", 5, "")}));
    QCOMPARE(fx.book(u"Buf-Fake2.json.gz"_s),
             book_text("Fake2", "Buffalo", {buf("Two Lines", "C", "5", 8, "L")}));
    QCOMPARE(fx.user_file(u"Buffalo"_s, u"Local-Book-Names.txt"_s),
             QByteArray(" Real Book\nFake, Vol 1\nFake2\nreal book\n"));
    // Names are trimmed here too, yet the order is still that of the untrimmed names, so Real Book
    // comes before Fake.
    QCOMPARE(fx.proto(u"Buffalo"_s, u"Proto-Local2Canon.txt"_s),
             QByteArray("Real Book | Real Book\nFake, Vol 1 | Fake, Vol 1\nFake2 | Fake2\n"
                        "real book | real book\n"));
}

void TestConverters::extractedindex()
{
    Fixture fx;
    fx.put(u"ExtractedIndex"_s, u"Local-Exclusions.txt"_s, "Skip Me");
    fx.put(u"ExtractedIndex"_s, u"Raw-Index/extracted.csv"_s,
           "Folder,Book One.pdf,Blue Moon B,5\n"
           "Other,Book One.pdf,USA,\n"
           "Folder,Book One.pdf,,7\n"
           ",Loose.pdf,Tune b,8\n"
           "X,Skip Me.pdf,Any,1\n"
           "\n"
           "Y/,Book One.pdf,Last A,9\n");
    RUN_OK(fx, u"do_extractedindex"_s);
    QCOMPARE(r.included, (QStringList{u"   Book One"_s, u"   Loose"_s}));
    QCOMPARE(r.omitted, QStringList{u"   Skip Me"_s});
    QCOMPARE(fx.book_files(), (QStringList{u"Ext-Book_One.json.gz"_s, u"Ext-Loose.json.gz"_s}));
    // A capital A or B at the end of a title is cut off before the case is set and corrections
    // apply: "Blue Moon B" becomes the corrected Blue Moon, and "USA" becomes "US" and then "Us".
    // The small b of "Tune b" stays and is merely capitalised.
    QCOMPARE(
        fx.book(u"Ext-Book_One.json.gz"_s),
        book_text("Book One", "ExtractedIndex",
                  {entry("Blue Moon (Corrected)", "5", "extracted.csv", 1),
                   entry("Us", "-", "extracted.csv", 2), entry("Last", "9", "extracted.csv", 6)}));
    QCOMPARE(fx.book(u"Ext-Loose.json.gz"_s),
             book_text("Loose", "ExtractedIndex", {entry("Tune B", "8", "extracted.csv", 4)}));
    // Book One occurs under three folders and is listed with that of its first row. An empty
    // folder leaves no slash in front of the file.
    QCOMPARE(fx.proto(u"ExtractedIndex"_s, u"Proto-Canonical2File.txt"_s),
             QByteArray("Book One | Folder/Book One.pdf\nLoose | Loose.pdf\n"));
}

void TestConverters::brenmoor()
{
    Fixture fx;
    fx.put(u"Brenmoor"_s, u"Local-Exclusions.txt"_s, "ScratchPad");
    fx.put(u"Brenmoor"_s, u"Raw-Index/index.raw"_s,
           "  Some \t Song  Title   MyBook   24  \n"
           "MyBook 24\n"
           "Lonely\n"
           "\n"
           "Tune In Other OtherBook 3\n"
           "Skip This ScratchPad 1\n");
    RUN_OK(fx, u"do_brenmoor"_s);
    QCOMPARE(r.included, (QStringList{u"   MyBook"_s, u"   OtherBook"_s}));
    QCOMPARE(r.omitted, QStringList{u"   ScratchPad"_s});
    QCOMPARE(r.warnings.size(), 2);
    QVERIFY(r.warnings[0].contains(u"index.raw line 3"_s));
    QVERIFY(r.warnings[1].contains(u"index.raw line 4"_s));
    QCOMPARE(fx.book(u"Brm-MyBook.json.gz"_s),
             book_text("MyBook", "Brenmoor",
                       {entry("Some Song Title", "24", "index.raw", 1),
                        entry(nullptr, "24", "index.raw", 2)}));
    QCOMPARE(fx.book(u"Brm-OtherBook.json.gz"_s),
             book_text("OtherBook", "Brenmoor", {entry("Tune In Other", "3", "index.raw", 5)}));
}

void TestConverters::dunthorpe()
{
    Fixture fx;
    fx.put(u"Dunthorpe"_s, u"Local-Exclusions.txt"_s, "Rosemead Waltzes\n");
    // The layout depends on the book: this one has its sheet in the third column, the Oakhurst
    // book in the second. A file whose book is not known, such as Unknown Book.csv, gives a
    // warning and no book.
    fx.put(u"Dunthorpe"_s, u"Raw-Index/Alder Creek Fakebook.csv"_s,
           "Tune X,Alder,1\nOnly Title,Alder\n\n,Alder,3\n");
    fx.put(u"Dunthorpe"_s, u"Raw-Index/Rosemead Waltzes.csv"_s, "W,1\n");
    fx.put(u"Dunthorpe"_s, u"Raw-Index/Sub/Oakhurst Pocket Book.csv"_s,
           "Pocket Tune,12\nNo Sheet\n");
    fx.put(u"Dunthorpe"_s, u"Raw-Index/Sub/Unknown Book.csv"_s, "U,1\n");
    RUN_OK(fx, u"do_dunthorpe"_s);
    // This converter reports its way through the folders on standard output, with the upper folder
    // before its subfolder and the excluded book under the folder where it was met.
    QCOMPARE(r.out, u"Directory: Raw-Index\n  Rosemead Waltzes excluded\n"
                    "Directory: Raw-Index/Sub\n"_s);
    QCOMPARE(r.included, (QStringList{u"   Alder Creek Fakebook"_s, u"   Oakhurst Pocket Book"_s}));
    QCOMPARE(r.omitted, QStringList{u"   Rosemead Waltzes"_s});
    QCOMPARE(r.warnings.size(), 1);
    QVERIFY(r.warnings[0].contains(u"Unknown Book.csv"_s));
    QCOMPARE(fx.book_files(), (QStringList{u"Dnt-Alder_Creek_Fakebook.json.gz"_s,
                                           u"Dnt-Oakhurst_Pocket_Book.json.gz"_s}));
    const char *alder = "Alder Creek Fakebook.csv";
    QCOMPARE(fx.book(u"Dnt-Alder_Creek_Fakebook.json.gz"_s),
             book_text("Alder Creek Fakebook", "Dunthorpe",
                       {entry("Tune X", "1", alder, 1), entry("Only Title", "-", alder, 2),
                        entry(nullptr, "3", alder, 3)}));
    const char *pocket = "Oakhurst Pocket Book.csv";
    QCOMPARE(fx.book(u"Dnt-Oakhurst_Pocket_Book.json.gz"_s),
             book_text("Oakhurst Pocket Book", "Dunthorpe",
                       {entry("Pocket Tune", "12", pocket, 1), entry("No Sheet", "-", pocket, 2)}));
}

void TestConverters::velk()
{
    Fixture fx;
    fx.put(u"Velk"_s, u"Local-Exclusions.txt"_s, "Excl\n");
    // The columns are title, composer, book, sheet. A row that ends before the book column cannot
    // be placed and gives a warning; one that merely lacks the sheet is kept with "-". An empty
    // composer also becomes "-".
    fx.put(u"Velk"_s, u"Raw-Index/velk.csv"_s,
           "Tune One,Comp,Book A,5\nTune Two,,Book A,\nTune Three,C\nTune Four,C,Excl,1\n"
           "Tune Five,Someone,Book B\n");
    RUN_OK(fx, u"do_velk"_s);
    QCOMPARE(r.included, (QStringList{u"   Book A"_s, u"   Book B"_s}));
    QCOMPARE(r.omitted, QStringList{u"   Excl"_s});
    QCOMPARE(r.warnings.size(), 1);
    QVERIFY(r.warnings[0].contains(u"velk.csv line 3"_s));
    const auto vlk = [](const char *title, const char *composer, const char *sheet, int line) {
        return Members{{"title", js(title)},
                       {"composer", js(composer)},
                       {"sheet", js(sheet)},
                       {"file", js("velk.csv")},
                       {"line", QByteArray::number(line)}};
    };
    QCOMPARE(fx.book(u"Vlk-Book_A.json.gz"_s),
             book_text("Book A", "Velk",
                       {vlk("Tune One", "Comp", "5", 1), vlk("Tune Two", "-", "-", 2)}));
    QCOMPARE(fx.book(u"Vlk-Book_B.json.gz"_s),
             book_text("Book B", "Velk", {vlk("Tune Five", "Someone", "-", 5)}));
}

void TestConverters::skrivarna()
{
    Fixture fx;
    fx.put(u"Skrivarna"_s, u"Local-Exclusions.txt"_s, "Excluded\n");
    // The book list decides which books are looked for. Its lines are trimmed, and the blank line
    // and the second MyBook make no difference to the result.
    fx.put(u"Skrivarna"_s, u"books-unique.txt"_s,
           "MyBook\n  Empty Book  \nMyBook_Extra\nExcluded\n\nMyBook\n");
    const QByteArray header = "sheet;title;last;first;aka;style;signature;comment\n";
    fx.put(u"Skrivarna"_s, u"Raw-Index/MyBook_1.pdfb"_s,
           header + "1;First;Lastname;Firstname;;;;\n2;;X;Y\n\n3;Third;Lastname;\n");
    fx.put(u"Skrivarna"_s, u"Raw-Index/MyBook_index.pdfb"_s,
           header + ";Fourth;;Firstname\n5;\"Fifth; Part\"\n");
    // Neither this file, which has no part after the book name, nor the one in the subfolder may
    // be read. Their "Not Read" titles would show up in the exact comparison of the book.
    fx.put(u"Skrivarna"_s, u"Raw-Index/MyBook.pdfb"_s, header + "1;Not Read\n");
    fx.put(u"Skrivarna"_s, u"Raw-Index/sub/MyBook_2.pdfb"_s, header + "1;Not Read\n");
    // The name also starts with "MyBook_", but it belongs to the longer book name. Taking it for
    // MyBook as well would add Extra Tune to the wrong book.
    fx.put(u"Skrivarna"_s, u"Raw-Index/MyBook_Extra_1.pdfb"_s, header + "7;Extra Tune;;\n");
    fx.put(u"Skrivarna"_s, u"Raw-Index/Excluded_1.pdfb"_s, header + "1;Not Read\n");
    RUN_OK(fx, u"do_skrivarna"_s);
    QCOMPARE(r.included, (QStringList{u"   Empty Book"_s, u"   MyBook"_s, u"   MyBook_Extra"_s}));
    QCOMPARE(r.omitted, QStringList{u"   Excluded"_s});
    // Empty Book is reported as included, since it is in the book list, but without an entry it
    // gets no book file and is left out of Local-Book-Names.txt.
    QCOMPARE(fx.book_files(),
             (QStringList{u"Skr-MyBook.json.gz"_s, u"Skr-MyBook_Extra.json.gz"_s}));
    const auto skr = [](const char *title, const char *sheet, const char *composer,
                        const char *file, int line) {
        return Members{{"title", js(title)},
                       {"sheet", js(sheet)},
                       {"composer", js(composer)},
                       {"file", js(file)},
                       {"line", QByteArray::number(line)}};
    };
    const QList<Members> one = {skr("First", "1", "Lastname Firstname", "MyBook_1.pdfb", 2),
                                skr("Third", "3", "Lastname", "MyBook_1.pdfb", 4)};
    const QList<Members> index = {skr("Fourth", "-", "Firstname", "MyBook_index.pdfb", 2),
                                  skr("Fifth; Part", "5", "", "MyBook_index.pdfb", 3)};
    // The two files of the book are read in directory order, which the test
    // does not fix.
    const QByteArray got = fx.book(u"Skr-MyBook.json.gz"_s);
    // Whole files may change places, rows within a file may not, so two texts are accepted and no
    // others.
    QVERIFY(got == book_text("MyBook", "Skrivarna", one + index) ||
            got == book_text("MyBook", "Skrivarna", index + one));
    QCOMPARE(fx.book(u"Skr-MyBook_Extra.json.gz"_s),
             book_text("MyBook_Extra", "Skrivarna",
                       {skr("Extra Tune", "7", "", "MyBook_Extra_1.pdfb", 2)}));
    QCOMPARE(fx.user_file(u"Skrivarna"_s, u"Local-Book-Names.txt"_s),
             QByteArray("MyBook\nMyBook_Extra\n"));
}

void TestConverters::stompbox()
{
    Fixture fx;
    // An empty exclusion file leads to one omitted line with an empty name, as the comparison
    // below expects.
    fx.put(u"StompBox"_s, u"Local-Exclusions.txt"_s, "");
    // The book is named after the file, and the second column has no influence: the row with Other
    // Book still lands in Jam.
    fx.put(u"StompBox"_s, u"Raw-Index/Jam.csv"_s,
           "Only Title\nEmpty Sheet,Jam,\nFull,Other Book,7\n");
    RUN_OK(fx, u"do_stompbox"_s);
    QCOMPARE(r.included, QStringList{u"   Jam"_s});
    QCOMPARE(r.omitted, QStringList{u"   "_s});
    QCOMPARE(fx.book(u"Stm-Jam.json.gz"_s),
             book_text("Jam", "StompBox",
                       {entry("Only Title", nullptr, "Jam.csv", 1),
                        entry("Empty Sheet", "", "Jam.csv", 2), entry("Full", "7", "Jam.csv", 3)}));
}

void TestConverters::user()
{
    Fixture fx;
    fx.put(u"User"_s, u"Local-Exclusions.txt"_s, "Warmups\n");
    fx.put(u"User"_s, u"Raw-Index/Gig.csv"_s,
           "T1,5,1\nT2,6,2\nT3,9,4\nT4,10,5\n# comment\n--Skip--,1,1\nT5,20,15\nbad,x,1\n"
           "short,1\n");
    fx.put(u"User"_s, u"Raw-Index/Warmups.csv"_s, "W,1,1\n");
    // In title order: the pairs still follow the sheets.
    fx.put(u"User"_s, u"Raw-Index/d/Neg.csv"_s, "Later,10,8\nA|B,3,4\nEarlier,2,1\n");
    fx.put(u"User"_s, u"Raw-Index/d/e/Comments.csv"_s, "# only\n--Skip--,1,2\n");
    QByteArray long_file;
    QStringList long_pairs;
    // Row i has 2*i and i, so its offset is i and changes with every row. Seventeen pairs are just
    // enough to need two continued lines of eight and a last line with one.
    for (int i = 1; i <= 17; ++i) {
        long_file += "S" + QByteArray::number(i) + "," + QByteArray::number(2 * i) + "," +
                     QByteArray::number(i) + "\n";
        long_pairs << u"(%1, %1)"_s.arg(i);
    }
    fx.put(u"User"_s, u"Raw-Index/d/e/f/Long  Book.csv"_s, long_file);

    RUN_OK(fx, u"do_user"_s);
    QCOMPARE(sorted(r.included),
             (QStringList{u"   Comments"_s, u"   Gig"_s, u"   Long  Book"_s, u"   Neg"_s}));
    QCOMPARE(r.omitted, QStringList{u"   Warmups"_s});
    QCOMPARE(r.warnings.size(), 2);
    QVERIFY(r.warnings[0].contains(u"Gig.csv line 8"_s));
    QVERIFY(r.warnings[1].contains(u"Gig.csv line 9"_s));

    // The books stand in the order of the walk, from the top folder down, and not sorted. Each
    // folder holds a single included file, so that order is fixed. Comments has no pairs but still
    // gets its line, and the two blanks in "Long  Book" shrink to one here while the file name and
    // the local names keep both.
    const QString expected = u"Gig | (1, 4) (4, 5)\n"
                             "Neg | (1, 1) (4, -1) (8, 2)\n"
                             "Comments | \n"
                             "Long Book | "_s %
                             long_pairs.mid(0, 8).join(u' ') % u" \\\n    "_s %
                             long_pairs.mid(8, 8).join(u' ') % u" \\\n    "_s % long_pairs[16] %
                             u'\n';
    QCOMPARE(QString::fromUtf8(fx.user_file(u"User"_s, u"Sheet-Offsets.txt"_s)), expected);
    QCOMPARE(fx.book_files(), (QStringList{u"Usr-Gig.json.gz"_s, u"Usr-Long__Book.json.gz"_s,
                                           u"Usr-Neg.json.gz"_s}));
    QCOMPARE(fx.book(u"Usr-Gig.json.gz"_s),
             book_text("Gig", "User",
                       {entry("T1", "1", "Gig.csv", 1), entry("T2", "2", "Gig.csv", 2),
                        entry("T3", "4", "Gig.csv", 3), entry("T4", "5", "Gig.csv", 4),
                        entry("T5", "15", "Gig.csv", 7)}));
    QCOMPARE(fx.book(u"Usr-Neg.json.gz"_s),
             book_text("Neg", "User",
                       {entry("Later", "8", "Neg.csv", 1), entry("Aib", "4", "Neg.csv", 2),
                        entry("Earlier", "1", "Neg.csv", 3)}));
    QCOMPARE(fx.user_file(u"User"_s, u"Local-Book-Names.txt"_s),
             QByteArray("Gig\nLong  Book\nNeg\n"));
    // The prototype holds the default pair (1, 0) for each book with entries, whatever offsets
    // were worked out from the sheets.
    QCOMPARE(fx.proto(u"User"_s, u"Proto-Sheet-Offsets.txt"_s),
             QByteArray("Gig | (1, 0)\nLong Book | (1, 0)\nNeg | (1, 0)\n"));
}

void TestConverters::without_raw_index()
{
    // A source without its Raw-Index folder fails, naming the folder, and leaves
    // its book files, its lists and its sheet offsets as they were.
    Fixture fx;
    // The exclusion lists are there so that the absent folder is the one thing that can fail.
    for (const QString &source : {u"Orvalle"_s, u"User"_s, u"Velk"_s})
        fx.put(source, u"Local-Exclusions.txt"_s, "");
    write_bytes(fx.data % u"/Index-Sources/User/Sheet-Offsets.txt"_s, "Old | (1, 2)\n");
    write_bytes(fx.data % u"/Index-Sources/User/Local-Book-Names.txt"_s, "Old\n");
    for (const char *name : {"Orv-Old.json.gz", "Usr-Old.json.gz", "Vlk-Old.json.gz"})
        write_bytes(fx.data % u"/Music-Index/"_s % QString::fromLatin1(name), "old");
    for (const QString &source : {u"Orvalle"_s, u"User"_s, u"Velk"_s}) {
        const Result r = fx.run(u"do_"_s % source.toLower());
        QCOMPARE(r.status, 1);
        const QStringList errors = r.err.split(u'\n').filter(u"ERROR"_s);
        // Exactly one line may contain ERROR, and it has to name the full path in the package
        // folder. The whole error stream is printed if that does not hold.
        QVERIFY2(errors.size() == 1 && errors[0].startsWith(u"ERROR: "_s) &&
                     errors[0].contains(fx.source_dir(source) % u"/Raw-Index"_s),
                 qPrintable(r.err));
    }
    QCOMPARE(fx.book_files(),
             (QStringList{u"Orv-Old.json.gz"_s, u"Usr-Old.json.gz"_s, u"Vlk-Old.json.gz"_s}));
    QCOMPARE(fx.user_file(u"User"_s, u"Sheet-Offsets.txt"_s), QByteArray("Old | (1, 2)\n"));
    QCOMPARE(fx.user_file(u"User"_s, u"Local-Book-Names.txt"_s), QByteArray("Old\n"));
    // Failing must also come before the prototypes are written, so the file does not exist at all,
    // rather than being there and empty.
    QCOMPARE(fx.proto(u"Orvalle"_s, u"Proto-Canonical2File.txt"_s), QByteArray("<missing>"));
}

void TestConverters::no_entries_keep_books_data()
{
    // Each row names the source, its prefix in Music-Index, the raw file and the bytes of that
    // file.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << u"Velk"_s << u"Vlk"_s << u"velk.csv"_s << QByteArray();
    QTest::newRow("rows without a book")
        << u"Velk"_s << u"Vlk"_s << u"velk.csv"_s << QByteArray("a\nb\n");
    QTest::newRow("gzip of nothing")
        << u"Buffalo"_s << u"Buf"_s << u"buffalo-index.csv.gz"_s << tw_gzip::compress(QByteArray());
    QTest::newRow("garbage") << u"Brenmoor"_s << u"Brm"_s << u"index.raw"_s
                             << QByteArray("x\n\n#\n");
    QTest::newRow("only comments")
        << u"Orvalle"_s << u"Orv"_s << u"Book.csv"_s << QByteArray("# a,1\n#b\n");
    // An empty name means that no raw file is written. Raw-Index itself still exists, which is the
    // difference from without_raw_index(), where the run fails.
    QTest::newRow("no raw file") << u"StompBox"_s << u"Stm"_s << QString() << QByteArray();
}

void TestConverters::no_entries_keep_books()
{
    // A run that yields no entry is a run like any other (its lists written empty)
    // with a warning, but it removes none of the source's book files.
    QFETCH(QString, source);
    QFETCH(QString, src);
    QFETCH(QString, raw);
    QFETCH(QByteArray, bytes);
    Fixture fx;
    fx.put(source, u"Local-Exclusions.txt"_s, "");
    // Needed for the row without a raw file, where no put() would create the folder.
    QDir().mkpath(fx.source_dir(source) % u"/Raw-Index"_s);
    if (!raw.isEmpty())
        fx.put(source, u"Raw-Index/"_s % raw, bytes);
    const QString old = src % u"-Old.json.gz"_s;
    write_bytes(fx.data % u"/Music-Index/"_s % old, "old");
    write_bytes(fx.data % u"/Index-Sources/"_s % source % u"/Local-Book-Names.txt"_s, "Old\n");

    const Result r = fx.run(u"do_"_s % source.toLower());
    QCOMPARE(r.status, 0);
    // Looked for among the warnings instead of compared with the whole list, because rows that
    // cannot be read add warnings of their own.
    QVERIFY2(r.warnings.contains(u"WARNING: "_s % source %
                                 u" yielded no index entry; its book files in the Music-Index "
                                 "folder are left as they were"_s),
             qPrintable(r.err));
    QCOMPARE(fx.book_files(), QStringList{old});
    // The list held "Old" before the run and must now be empty, and the prototype must exist and
    // be empty too; an absent file would read as "<missing>" and fail.
    QCOMPARE(fx.user_file(source, u"Local-Book-Names.txt"_s), QByteArray());
    QCOMPARE(fx.proto(source, u"Proto-Local2Canon.txt"_s), QByteArray());
}

void TestConverters::old_mac_line_ends()
{
    // Text files whose lines end in a lone CR: raw index, exclusion list, book list
    // and correction file keep their lines.
    Fixture fx;
    fx.corrections("Blue Moon|Blue Moon (Corrected)\rOther|Other (Corrected)\r", "");
    fx.put(u"Brenmoor"_s, u"Local-Exclusions.txt"_s, "ScratchPad\rOld\r");
    // If a lone CR did not end a line, the whole file would be a single row and give one entry
    // with sheet 4. Both names from the exclusion list are needed to keep the last two rows out.
    fx.put(u"Brenmoor"_s, u"Raw-Index/index.raw"_s,
           "Blue Moon MyBook 1\rOther MyBook 2\rSkip ScratchPad 3\rX Old 4\r");
    RUN_OK(fx, u"do_brenmoor"_s);
    QCOMPARE(r.omitted, (QStringList{u"   Old"_s, u"   ScratchPad"_s}));
    QCOMPARE(fx.book_files(), QStringList{u"Brm-MyBook.json.gz"_s});
    QCOMPARE(fx.book(u"Brm-MyBook.json.gz"_s),
             book_text("MyBook", "Brenmoor",
                       {entry("Blue Moon (Corrected)", "1", "index.raw", 1),
                        entry("Other (Corrected)", "2", "index.raw", 2)}));

    fx.put(u"Skrivarna"_s, u"Local-Exclusions.txt"_s, "");
    fx.put(u"Skrivarna"_s, u"books-unique.txt"_s, "One\rTwo\r");
    fx.put(u"Skrivarna"_s, u"Raw-Index/One_1.pdfb"_s, "sheet;title\r1;First\r");
    // The second file ends its lines with CR and LF, so the one run also covers that pair being
    // taken as one line end.
    fx.put(u"Skrivarna"_s, u"Raw-Index/Two_1.pdfb"_s, "sheet;title\r\n2;Second\r\n");
    const Result skr = fx.run(u"do_skrivarna"_s);
    QCOMPARE(skr.status, 0);
    QCOMPARE(skr.included, (QStringList{u"   One"_s, u"   Two"_s}));
    QCOMPARE(fx.user_file(u"Skrivarna"_s, u"Local-Book-Names.txt"_s), QByteArray("One\nTwo\n"));
}

void TestConverters::latin1_lines()
{
    // A line that is not UTF-8 keeps every letter, read as Latin-1, with a warning
    // that names the file and the line; the lines around it stay UTF-8.
    Fixture fx;
    fx.put(u"Velk"_s, u"Local-Exclusions.txt"_s, "");
    // In UTF-8 the letter is two bytes, in Latin-1 the single byte e9. A hex escape takes in as
    // many hex digits as follow it, so each of them has to be followed by something else, here a
    // comma or a blank.
    fx.put(u"Velk"_s, u"Raw-Index/velk.csv"_s,
           "Tune One,Andr\xc3\xa9,Book A,1\nCaf\xe9 Society,Andr\xe9,Book A,2\nLast,C,Book A,3\n");
    RUN_OK(fx, u"do_velk"_s);
    QCOMPARE(r.warnings,
             QStringList{u"WARNING: Raw-Index/velk.csv line 2: not UTF-8 text, read as Latin-1"_s});
    const QByteArray book = fx.book(u"Vlk-Book_A.json.gz"_s);
    // The first row in UTF-8 and the second in Latin-1 must give the same composer, hence the
    // count of two. The search text is the six-character JSON escape and not the letter itself.
    // Titles lose their accents, as the next check shows, while composers keep them.
    QCOMPARE(book.count("\"composer\": \"Andr\\u00e9\""), 2);
    QVERIFY2(book.contains("\"title\": \"Cafe Society\""), book.constData());

    fx.put(u"Brenmoor"_s, u"Local-Exclusions.txt"_s, "");
    fx.put(u"Brenmoor"_s, u"Raw-Index/index.raw"_s, "Ol\xe9 Book\xe9 7\n");
    const Result brm = fx.run(u"do_brenmoor"_s);
    QCOMPARE(brm.status, 0);
    QCOMPARE(
        brm.warnings,
        QStringList{u"WARNING: Raw-Index/index.raw line 1: not UTF-8 text, read as Latin-1"_s});
    QCOMPARE(brm.included, QStringList{u"   Book\u00e9"_s});

    // A file all in Latin-1 names its first ten such lines and counts the rest.
    QByteArray latin1;
    for (int i = 1; i <= 25; ++i)
        latin1 += "T\xe9 " + QByteArray::number(i) + ",C,Book A," + QByteArray::number(i) + '\n';
    fx.put(u"Velk"_s, u"Raw-Index/velk.csv"_s, latin1);
    const Result all = fx.run(u"do_velk"_s);
    QCOMPARE(all.status, 0);
    // Ten warnings that name a line and one that sums up the others: 25 lines less 10 leaves the
    // 15 in its text.
    QCOMPARE(all.warnings.size(), 11);
    QVERIFY(all.warnings[9].startsWith(u"WARNING: Raw-Index/velk.csv line 10: "_s));
    QCOMPARE(all.warnings[10],
             u"WARNING: Raw-Index/velk.csv: 15 more lines are not UTF-8 text, read as Latin-1"_s);
}

void TestConverters::nul_bytes_refused()
{
    // A file with NUL bytes (UTF-16 text, say) is not text: the run fails naming it
    // and leaves every file of the source as it was.
    Fixture fx;
    fx.put(u"Orvalle"_s, u"Local-Exclusions.txt"_s, "");
    // A readable file comes along so that there would be a book to write. The later checks then
    // show that the refusal happens before any output is written or removed.
    fx.put(u"Orvalle"_s, u"Raw-Index/Good.csv"_s, "Fine,1\n");
    // The length has to be given, since a plain C string would end at the first NUL. It is seven
    // characters of two bytes each, 14 in all. The comma's second byte is spelled with three octal
    // digits so that the 1 after it stays a character of its own.
    fx.put(u"Orvalle"_s, u"Raw-Index/sub/Wide.csv"_s, QByteArray("T\0u\0n\0e\0,\0001\0\n\0", 14));
    write_bytes(fx.data % u"/Music-Index/Orv-Old.json.gz"_s, "old");
    write_bytes(fx.data % u"/Index-Sources/Orvalle/Local-Book-Names.txt"_s, "Old\n");
    const Result r = fx.run(u"do_orvalle"_s);
    QCOMPARE(r.status, 1);
    const QStringList errors = r.err.split(u'\n').filter(u"ERROR"_s);
    QVERIFY2(errors.size() == 1 && errors[0].startsWith(u"ERROR: "_s) &&
                 errors[0].contains(u"Raw-Index/sub/Wide.csv"_s),
             qPrintable(r.err));
    QCOMPARE(fx.book_files(), QStringList{u"Orv-Old.json.gz"_s});
    // Read as raw bytes, because the planted content is not gzip data that book() could unpack.
    QCOMPARE(read_bytes(fx.data % u"/Music-Index/Orv-Old.json.gz"_s), QByteArray("old"));
    QCOMPARE(fx.user_file(u"Orvalle"_s, u"Local-Book-Names.txt"_s), QByteArray("Old\n"));
    QCOMPARE(fx.proto(u"Orvalle"_s, u"Proto-Local2Canon.txt"_s), QByteArray("<missing>"));
}

void TestConverters::special_files_skipped()
{
    // A named pipe where a raw file belongs would block the read for ever: it is
    // skipped with a warning naming it, found by the walk, by name or by listing.
    Fixture fx;
    // Makes the folder first, since mkfifo does not. A failed check inside the lambda returns from
    // the lambda alone, so the test would go on with its failure recorded.
    const auto fifo = [&](const QString &source, const QString &rel) {
        const QString path = fx.source_dir(source) % u'/' % rel;
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    };
    for (const QString &source : {u"Orvalle"_s, u"Velk"_s, u"Skrivarna"_s})
        fx.put(source, u"Local-Exclusions.txt"_s, "");
    fx.put(u"Orvalle"_s, u"Raw-Index/Good.csv"_s, "Fine,1\n");
    // The three pipes match the three ways a file is found: Orvalle walks through its folders,
    // Skrivarna lists the files of a book, and Velk opens one fixed name. The first two also have
    // a readable file, which must still be converted.
    fifo(u"Orvalle"_s, u"Raw-Index/sub/Pipe.csv"_s);
    fx.put(u"Skrivarna"_s, u"books-unique.txt"_s, "Book\n");
    fx.put(u"Skrivarna"_s, u"Raw-Index/Book_1.pdfb"_s, "sheet;title\n1;Tune\n");
    fifo(u"Skrivarna"_s, u"Raw-Index/Book_2.pdfb"_s);
    fifo(u"Velk"_s, u"Raw-Index/velk.csv"_s);

    const Result orv = fx.run(u"do_orvalle"_s);
    QCOMPARE(orv.status, 0);
    QCOMPARE(orv.warnings,
             QStringList{u"WARNING: Raw-Index/sub/Pipe.csv: not a regular file, skipped"_s});
    QCOMPARE(orv.included, QStringList{u"   Good"_s});
    const Result skr = fx.run(u"do_skrivarna"_s);
    QCOMPARE(skr.status, 0);
    QCOMPARE(skr.warnings,
             QStringList{u"WARNING: Raw-Index/Book_2.pdfb: not a regular file, skipped"_s});
    QVERIFY(fx.book(u"Skr-Book.json.gz"_s).contains("\"Tune\""));
    const Result vlk = fx.run(u"do_velk"_s);
    QCOMPARE(vlk.status, 0);
    // Checked with contains, since with its only raw file skipped the source also has no entries
    // to report.
    QVERIFY2(vlk.warnings.contains(u"WARNING: Raw-Index/velk.csv: not a regular file, skipped"_s),
             qPrintable(vlk.err));
}

namespace {

// Runs a converter to its end with its output thrown away and gives its status and
// its peak resident memory in KiB (QProcess tells neither the one nor the other
// of a finished child's usage, wait4 does).
std::pair<int, long> run_measured(const Fixture &fx, const char *command)
{
    // The byte arrays are built before the fork, so that the child can use their data right up to
    // execl.
    const QByteArray exe = TW_EXE;
    const QByteArray conf = QFile::encodeName(fx.conf);
    const QByteArray data = QFile::encodeName(fx.data);
    const QByteArray pkg = QFile::encodeName(fx.pkg);
    const pid_t pid = ::fork();
    // From here to _exit is the child. It changes its own environment and output and leaves those
    // of the test process alone. If execl returns, the program could not be started, and _exit
    // ends the copy at once without running the exit handlers or flushing the buffers it shares
    // with the parent's state.
    if (pid == 0) {
        ::setenv("TARNWICK_PACKAGE_DATA", pkg.constData(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(exe.constData(), exe.constData(), command, conf.constData(), data.constData(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // A fork that failed and a wait that failed both give status -1, which the caller's check for
    // 0 turns into a test failure.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return {-1, 0};
    // A child ended by a signal has no exit status and counts as -1. On Linux ru_maxrss is in KiB,
    // the unit the caller compares in.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

} // namespace

void TestConverters::memory_stays_near_raw_size()
{
    // A converter holds a whole source before it writes it, but packed: what it
    // needs beyond its fixed start-up size stays under four times its raw input
    // (a JSON object per entry needed some twenty times).
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the address sanitizer keeps freed memory in quarantine, so the peak says nothing");
#endif
    Fixture fx;
    fx.put(u"Velk"_s, u"Local-Exclusions.txt"_s, "");
    // A single row measures what the program needs merely to start and run. The peak of the large
    // run is judged by its distance from this figure.
    fx.put(u"Velk"_s, u"Raw-Index/velk.csv"_s, "Tune,Comp,Book,1\n");
    const auto [small_status, base] = run_measured(fx, "do_velk");
    QCOMPARE(small_status, 0);

    QByteArray raw;
    const char *words[] = {"Blue", "Moon", "Night", "Train", "Sweet", "Lady", "River", "Song"};
    // Rows are added until the file reaches 8 MiB. The remainders vary title, book and sheet in
    // step with i, so each run of the test builds the same bytes, spread over 40 books with sheets
    // from 1 to 500.
    for (int i = 0; raw.size() < (8 << 20); ++i) {
        raw += words[i % 8];
        raw += ' ';
        raw += words[(i / 8) % 8];
        raw += ' ' + QByteArray::number(i % 977) + ",Ada Birchfield,Amber Harbour Fake Book Vol " +
               QByteArray::number(i % 40) + ',' + QByteArray::number(i % 500 + 1) + '\n';
    }
    fx.put(u"Velk"_s, u"Raw-Index/velk.csv"_s, raw);
    const auto [status, peak] = run_measured(fx, "do_velk");
    QCOMPARE(status, 0);
    // The count also shows that the book of the small run is gone: it was called Book, and left in
    // place it would make 41 files.
    QCOMPARE(fx.book_files().size(), qsizetype(40));
    const long grown = peak - base;
    // Both sides are in KiB. Four times 8 MiB of raw input gives a limit of about 32768 KiB above
    // the start-up size.
    QVERIFY2(grown < 4 * raw.size() / 1024,
             qPrintable(u"%1 KiB above the start-up size for %2 KiB of raw input"_s.arg(grown).arg(
                 raw.size() / 1024)));
}

void TestConverters::failures_data()
{
    // The setup names a branch in failures() that spoils the fixture. The message is a part of the
    // expected error line, where %1 stands for the user data folder, known only once the fixture
    // exists.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad correction line")
        << u"do_velk"_s << u"bad-correction"_s
        << u"ERROR: Unexpected field count 0 on line 2 in correction file "
           "%1/Canonical/Corrections.B.txt"_s;
    QTest::newRow("missing correction file")
        << u"do_velk"_s << u"no-correction"_s << u"%1/Canonical/Corrections.A.txt"_s;
    QTest::newRow("missing raw file") << u"do_velk"_s << u"no-raw"_s << u"Raw-Index/velk.csv"_s;
    QTest::newRow("missing exclusion list")
        << u"do_orvalle"_s << u"no-exclusions"_s << u"Local-Exclusions.txt"_s;
    // The run gets as far as writing, so the error names the first output file. Its B is the book
    // of the one raw row that failures() writes.
    QTest::newRow("missing Music-Index folder")
        << u"do_velk"_s << u"no-music-index"_s << u"%1/Music-Index/Vlk-B.json.gz"_s;
    // The setup removes the raw file of Velk, which means nothing to Skrivarna. What fails here is
    // books-unique.txt, which failures() does not write for any row.
    QTest::newRow("missing book list") << u"do_skrivarna"_s << u"no-raw"_s << u"books-unique.txt"_s;
}

void TestConverters::failures()
{
    QFETCH(QString, command);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    Fixture fx;
    // Each source gets an empty exclusion list and a Raw-Index folder, so that the one thing
    // removed or spoiled below is the sole cause of the failure.
    for (const QString &source : all_sources) {
        fx.put(source, u"Local-Exclusions.txt"_s, "");
        QDir().mkpath(fx.source_dir(source) % u"/Raw-Index"_s);
    }
    fx.put(u"Velk"_s, u"Raw-Index/velk.csv"_s, "T,C,B,1\n");
    if (setup == u"bad-correction"_s)
        fx.corrections("a|b\n", "ok | fine\njust text\n");
    else if (setup == u"no-correction"_s)
        QFile::remove(fx.data % u"/Canonical/Corrections.A.txt"_s);
    else if (setup == u"no-raw"_s)
        QFile::remove(fx.source_dir(u"Velk"_s) % u"/Raw-Index/velk.csv"_s);
    else if (setup == u"no-exclusions"_s)
        QFile::remove(fx.source_dir(u"Orvalle"_s) % u"/Local-Exclusions.txt"_s);
    else if (setup == u"no-music-index"_s)
        QDir(fx.data % u"/Music-Index"_s).removeRecursively();

    const Result r = fx.run(command);
    QCOMPARE(r.status, 1);
    // Calling arg on a text without a placeholder makes Qt print a warning, so it is left out for
    // the messages that have no %1.
    const QString needle = message.contains(u"%1"_s) ? message.arg(fx.data) : message;
    const QStringList errors = r.err.split(u'\n').filter(u"ERROR"_s);
    QVERIFY2(errors.size() == 1 && errors[0].startsWith(u"ERROR"_s) && errors[0].contains(needle),
             qPrintable(r.err));
    // The run without a Music-Index folder fails later than the others, while writing, and the
    // test makes no claim about the list there.
    if (setup != u"no-music-index"_s)
        QCOMPARE(fx.user_file(u"Velk"_s, u"Local-Book-Names.txt"_s), QByteArray("<missing>"));
}

void TestConverters::package_data_twice()
{
    Fixture fx;
    // The folders made by the fixture give way to a copy of the real package data, so that none of
    // its empty source folders remain among them.
    QDir(fx.pkg).removeRecursively();
    // A copy, since the converters write their prototypes into the package folder.
    QDirIterator it(QStringLiteral(TW_SOURCE_DIR "/package-data"), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    const QString root = QStringLiteral(TW_SOURCE_DIR "/package-data");
    while (it.hasNext()) {
        const QString path = it.next();
        // Cutting off the root leaves the path below it with its leading slash, which is then
        // appended to the package folder.
        write_bytes(fx.pkg % path.mid(root.size()), read_bytes(path));
    }
    // The real correction files take the place of the fixture's two sample pairs in the user data.
    for (const char *name : {"Corrections.A.txt", "Corrections.B.txt"})
        write_bytes(fx.data % u"/Canonical/"_s % QString::fromLatin1(name),
                    read_bytes(root % u"/Canonical/"_s % QString::fromLatin1(name)));

    const QStringList commands = {u"do_orvalle"_s,   u"do_buffalo"_s,   u"do_extractedindex"_s,
                                  u"do_brenmoor"_s,  u"do_dunthorpe"_s, u"do_velk"_s,
                                  u"do_skrivarna"_s, u"do_stompbox"_s,  u"do_user"_s};
    QMap<QString, QByteArray> first;
    // The second pass starts with the books, lists and prototypes of the first one in place. Its
    // results must not depend on them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &command : commands) {
            RUN_OK(fx, command);
        }
        // Path and bytes of each file in the user data. Book files go in still packed, so the gzip
        // output has to repeat exactly too; a time stamp in its header, for example, would make
        // the passes differ.
        QMap<QString, QByteArray> files;
        QDirIterator out(fx.data, QDir::Files, QDirIterator::Subdirectories);
        while (out.hasNext()) {
            const QString path = out.next();
            files.insert(path, read_bytes(path));
        }
        if (pass == 0)
            first = files;
        else
            QCOMPARE(files, first);
    }
    QSet<QString> srcs;
    // The part before the first dash is the source's prefix: "Vlk-Book_A.json.gz" gives "Vlk". The
    // comparison below asks for at least one book from each of the nine sources and for no other
    // prefix.
    for (const QString &name : fx.book_files())
        srcs.insert(name.section(u'-', 0, 0));
    QCOMPARE(srcs, (QSet<QString>{u"Orv"_s, u"Buf"_s, u"Ext"_s, u"Brm"_s, u"Dnt"_s, u"Vlk"_s,
                                  u"Skr"_s, u"Stm"_s, u"Usr"_s}));
}

// The variant without a user interface starts a QCoreApplication, so the test needs no display.
// The moc file is included after it because the class with Q_OBJECT is declared in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestConverters)
#include "test_converters.moc"
