// The package data is what a new installation starts from: the first start copies it
// into the user data directory and converts its raw indexes. A malformed shipped
// file would break every new installation, so these tests read the shipped tree
// itself and check each file against the format its reader expects, and check that
// the maps name exactly the books that the raw indexes yield.

#include "index/sources/dunthorpe_books.h"
#include "tests/support/gunzip.h"
#include "tests/support/run_tool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <climits>
#include <functional>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// These names serve three times: as folder names below Index-Sources, as keys of the reader map in
// yield_of, and as the lines that book_list looks for. A new source therefore needs an entry here
// and a reader there; a name without a reader makes readers.at() throw std::out_of_range.
const QStringList source_names = {u"Orvalle"_s,   u"Buffalo"_s,   u"ExtractedIndex"_s,
                                  u"Brenmoor"_s,  u"Dunthorpe"_s, u"Velk"_s,
                                  u"Skrivarna"_s, u"StompBox"_s,  u"User"_s};

QString source_dir(const QString &root, const QString &source)
{
    return root % u"/Index-Sources/"_s % source;
}

// A file that cannot be opened gives the same empty result as a file without content. Callers that
// must have data test for emptiness themselves, which is why their messages say "missing or
// empty".
QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString utf8_text(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left in place would belong to the first field or line, so that tests on
    // the start of the text, such as the Skrivarna header comparison, would fail on it.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text;
}

QString read_text(const QString &path)
{
    return utf8_text(read_bytes(path));
}

// Physical lines without their line ends; the empty text after a final line end is
// not a line.
QStringList text_lines(const QString &text)
{
    // split() gives one element even for an empty text, so "" becomes no line at all once that
    // element is removed. "a\n\n" gives "a" and "": a real empty line stays in the list and keeps
    // the line numbers of later faults right.
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// Each row that parse_csv returns has at least one field, since a blank line gets a single empty
// one. Readers rely on this where they take fields.at(0) without looking at the size first.
struct CsvRow {
    QStringList fields;
    int first_line = 0; // physical line on which the row starts
    bool blank = false; // an empty physical line
};

// The common CSV conventions: quoted fields with doubled quotes and line ends inside.
QList<CsvRow> parse_csv(const QString &text, QChar sep, QString *error)
{
    QList<CsvRow> rows;
    CsvRow row;
    QString field;
    bool quoted = false;
    // Tells an empty field from no field at all. A pair of quotes with nothing between them sets
    // it and gives a row with one empty field, a separator sets it so that "a," gives two fields,
    // and an empty line leaves it false and gives a blank row.
    bool field_started = false;
    int line = 1;
    row.first_line = 1;
    auto end_row = [&] {
        if (!field_started && row.fields.isEmpty()) {
            row.blank = true;
            row.fields = {QString()};
        } else {
            row.fields.append(field);
        }
        rows.append(row);
        row = CsvRow{};
        // The caller has already counted the line end when it closes a row, so this is the number
        // of the line after it.
        row.first_line = line;
        field.clear();
        field_started = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The doubled quote has to be tested before the closing one: "b""c" gives b"c, whereas
            // the other order would close the field at the first quote of the pair. The extra step
            // of i passes over the second quote.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field.append(u'"');
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                if (c == u'\n')
                    ++line;
                field.append(c);
            }
        } else if (c == u'"') {
            // A quote opens a quoted part at any place in a field, not just at its start: ab"c,d"
            // is the single field abc,d.
            quoted = true;
            field_started = true;
        } else if (c == sep) {
            row.fields.append(field);
            field.clear();
            field_started = true;
        } else if (c == u'\n') {
            ++line;
            end_row();
        } else if (c != u'\r') {
            // Carriage returns outside quotes never get here, so "\r\n" ends a row just as "\n"
            // does. Inside quotes they are kept as part of the field.
            field.append(c);
            field_started = true;
        }
    }
    // The fault is only noted. The rows read so far, with the unfinished one as the last, are
    // still returned, and error may be null when the caller does not want to know.
    if (quoted && error)
        *error = u"unterminated quote"_s;
    // Gives the last row of a text without a final line end. After a final line end no field has
    // started and the row is empty, so no extra blank row appears.
    if (field_started || !row.fields.isEmpty())
        end_row();
    return rows;
}

// The names are matched whole and with their case, against the book name as the raw index spells
// it. Readers must therefore look a book up here before they pass it through simplified().
QSet<QString> read_exclusions(const QString &root, const QString &source)
{
    QSet<QString> names;
    const QStringList lines =
        read_text(source_dir(root, source) % u"/Local-Exclusions.txt"_s).split(u'\n');
    for (const QString &line : lines)
        names.insert(line.trimmed());
    return names;
}

// The raw files a walking converter reads: ".csv" exactly, names beginning with ","
// passed over, subfolders at any depth.
QStringList walked_files(const QString &root, const QString &source)
{
    QStringList files;
    QDirIterator it(source_dir(root, source) % u"/Raw-Index"_s, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.fileName().startsWith(u',') && info.fileName().endsWith(u".csv"_s))
            files.append(info.filePath());
    }
    // QDirIterator promises no order. Sorting makes the faults come out in the same order on each
    // run.
    files.sort();
    return files;
}

// Cuts four characters without looking at them, so the path must end in ".csv", as those from
// walked_files do. "Vol.1.csv" gives "Vol.1". The folder is dropped, so files of the same name in
// two subfolders count as one book.
QString book_of_csv(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.left(name.size() - 4);
}

// What one source's raw index yields: the books that get at least one entry, the
// books whose raw files are read (for the User sheet offsets), and every fault met.
struct Yield {
    // Names are added in the form that simplified() gives, "Book    A" as "Book A", because the
    // maps are compared with this set. Brenmoor needs no such step, as its book is a single word
    // without blanks.
    QSet<QString> books;
    // Filled by walk_named and yield_user alone; the other readers leave it empty. It can hold a
    // book that is not in books, when no row of the file is an entry.
    QSet<QString> read_books;
    // Faults are gathered instead of tested on the spot, because QVERIFY returns from the function
    // at the first failure. The test shows the whole list in one message.
    QStringList errors;
};

QString where(const QString &path, int line)
{
    return QFileInfo(path).fileName() % u':' % QString::number(line) % u": "_s;
}

// Notes faults in y and still returns the rows it could read, so the caller goes on and finds
// further faults in the same run.
QList<CsvRow> csv_file(const QString &path, QChar sep, Yield &y)
{
    QString error;
    const QString text = read_text(path);
    if (text.isEmpty())
        y.errors.append(path % u": missing or empty"_s);
    QList<CsvRow> rows = parse_csv(text, sep, &error);
    if (!error.isEmpty())
        y.errors.append(path % u": "_s % error);
    return rows;
}

// Walking converters reading by named columns: rows of at most `max_fields` fields.
Yield walk_named(const QString &root, const QString &source, int max_fields,
                 const std::function<bool(QStringList)> &entry)
{
    Yield y;
    const QSet<QString> excluded = read_exclusions(root, source);
    for (const QString &path : walked_files(root, source)) {
        const QString book = book_of_csv(path);
        if (excluded.contains(book))
            continue;
        // Noted before the rows are looked at, so that a file with nothing but comments still
        // counts as read. An excluded book counts as neither read nor yielded.
        y.read_books.insert(book.simplified());
        for (const CsvRow &row : csv_file(path, u',', y)) {
            if (row.blank)
                continue;
            // The entry test comes before the field count, so a row that is no entry may have any
            // number of fields. It may read field 0 freely, since blank rows have been passed over
            // by then.
            if (!entry(row.fields))
                continue;
            if (row.fields.size() > max_fields)
                y.errors.append(where(path, row.first_line) % u"too many fields"_s);
            y.books.insert(book.simplified());
        }
    }
    return y;
}

Yield yield_orvalle(const QString &root)
{
    // Only a "#" as the very first character makes a comment; with a blank before it the row is an
    // entry.
    return walk_named(root, u"Orvalle"_s, 2,
                      [](const QStringList &f) { return !f.at(0).startsWith(u'#'); });
}

// Unlike the walking sources, the whole index is one compressed file and each row names its own
// book in field 0. The rows are parsed from memory, so csv_file cannot be used here.
Yield yield_buffalo(const QString &root)
{
    Yield y;
    const QString path = source_dir(root, u"Buffalo"_s) % u"/Raw-Index/buffalo-index.csv.gz"_s;
    QByteArray plain;
    if (!tw_test::gunzip(read_bytes(path), plain)) {
        y.errors.append(path % u": not a complete gzip stream"_s);
        return y;
    }
    const QSet<QString> excluded = read_exclusions(root, u"Buffalo"_s);
    QString error;
    for (const CsvRow &row : parse_csv(utf8_text(plain), u',', &error)) {
        // A blank row has one field and so is a fault here, not passed over as elsewhere. More
        // than five fields are allowed. Only a row that passes both checks can add its book.
        if (row.fields.size() < 5)
            y.errors.append(where(path, row.first_line) % u"fewer than five fields"_s);
        else if (row.fields.join(QString()).contains(u'\n'))
            y.errors.append(where(path, row.first_line) % u"line end inside a field"_s);
        else if (!excluded.contains(row.fields.at(0)))
            y.books.insert(row.fields.at(0).simplified());
    }
    if (!error.isEmpty())
        y.errors.append(path % u": "_s % error);
    return y;
}

Yield yield_extractedindex(const QString &root)
{
    Yield y;
    const QString path = source_dir(root, u"ExtractedIndex"_s) % u"/Raw-Index/extracted.csv"_s;
    const QSet<QString> excluded = read_exclusions(root, u"ExtractedIndex"_s);
    for (const CsvRow &row : csv_file(path, u',', y)) {
        if (row.blank)
            continue;
        if (row.fields.size() != 4) {
            y.errors.append(where(path, row.first_line) % u"not four fields"_s);
            continue;
        }
        // The book is the file name up to its last dot: "Vol. 1.pdf" gives "Vol. 1", and a name
        // without a dot is taken whole. A row whose third field is empty is no fault but yields no
        // entry.
        const QString file = row.fields.at(1);
        const qsizetype dot = file.lastIndexOf(u'.');
        const QString book = dot < 0 ? file : file.left(dot);
        if (!row.fields.at(2).isEmpty() && !excluded.contains(book))
            y.books.insert(book.simplified());
    }
    return y;
}

Yield yield_brenmoor(const QString &root)
{
    Yield y;
    const QString path = source_dir(root, u"Brenmoor"_s) % u"/Raw-Index/index.raw"_s;
    const QSet<QString> excluded = read_exclusions(root, u"Brenmoor"_s);
    const QStringList lines = text_lines(read_text(path));
    if (lines.isEmpty())
        y.errors.append(path % u": missing or empty"_s);
    for (int i = 0; i < lines.size(); ++i) {
        // A line is read from its end, so the title before the book may have any number of words:
        // "Blue In Green BookX 12" gives BookX. Two words are the least that have a last but one,
        // and an empty line has none and is a fault.
        const QStringList words =
            lines.at(i).trimmed().split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
        if (words.size() < 2) {
            y.errors.append(where(path, i + 1) % u"fewer than two words"_s);
            continue;
        }
        const QString book = words.at(words.size() - 2);
        if (!excluded.contains(book))
            y.books.insert(book);
    }
    return y;
}

Yield yield_dunthorpe(const QString &root)
{
    Yield y;
    const QSet<QString> excluded = read_exclusions(root, u"Dunthorpe"_s);
    for (const QString &path : walked_files(root, u"Dunthorpe"_s)) {
        const QString book = book_of_csv(path);
        // The lookup comes before the exclusion test, so an excluded book needs its place in the
        // table too. The name must match exactly, and 0 means that it is not there.
        const int columns = dunthorpe_books::columns_of(book.toStdU16String());
        if (columns == 0) {
            y.errors.append(path % u": book not in the column table"_s);
            continue;
        }
        for (const CsvRow &row : csv_file(path, u',', y)) {
            if (row.blank)
                continue;
            // Rows of excluded books are checked as well; the exclusion list only keeps them out
            // of books.
            if (row.fields.size() > columns)
                y.errors.append(where(path, row.first_line) % u"more fields than columns"_s);
            if (!excluded.contains(book))
                y.books.insert(book.simplified());
        }
    }
    return y;
}

Yield yield_velk(const QString &root)
{
    Yield y;
    const QString path = source_dir(root, u"Velk"_s) % u"/Raw-Index/velk.csv"_s;
    const QSet<QString> excluded = read_exclusions(root, u"Velk"_s);
    for (const CsvRow &row : csv_file(path, u',', y)) {
        if (row.blank)
            continue;
        // The third field names the book, so an empty one is a fault here, while ExtractedIndex
        // takes an empty third field as a row without an entry.
        if (row.fields.size() != 4 || row.fields.at(2).isEmpty())
            y.errors.append(where(path, row.first_line) % u"not four fields with a book"_s);
        else if (!excluded.contains(row.fields.at(2)))
            y.books.insert(row.fields.at(2).simplified());
    }
    return y;
}

Yield yield_skrivarna(const QString &root)
{
    Yield y;
    const QString dir = source_dir(root, u"Skrivarna"_s);
    QStringList listed;
    for (const QString &line : text_lines(read_text(dir % u"/books-unique.txt"_s)))
        listed.append(line.trimmed());
    if (listed.isEmpty())
        y.errors.append(u"Skrivarna: books-unique.txt missing or empty"_s);
    const QSet<QString> excluded = read_exclusions(root, u"Skrivarna"_s);
    const QStringList header = {u"sheet"_s, u"title"_s, u"last"_s,      u"first"_s,
                                u"aka"_s,   u"style"_s, u"signature"_s, u"comment"_s};
    const QStringList files = QDir(dir % u"/Raw-Index"_s).entryList({u"*.pdfb"_s}, QDir::Files);
    for (const QString &name : files) {
        // The longest listed book that the file name starts with, followed by "_".
        QString book;
        // One listed name can be the start of another. "Nordlys_Extra_1.pdfb" starts with both
        // "Nordlys_" and "Nordlys_Extra_", and the longer name wins whatever the order of the
        // list. An empty listed name can never win, because its length must exceed that of the
        // best so far.
        for (const QString &candidate : listed) {
            if (name.startsWith(candidate % u'_') && candidate.size() > book.size())
                book = candidate;
        }
        // A file that fits no listed book is passed over without a fault, just like one of an
        // excluded book.
        if (book.isEmpty() || excluded.contains(book))
            continue;
        const QList<CsvRow> rows = csv_file(dir % u"/Raw-Index/"_s % name, u';', y);
        if (rows.isEmpty() || rows.first().fields != header)
            y.errors.append(name % u": no header row"_s);
        // Row 0 is taken as the header even when the check above has just reported it. A later row
        // is an entry only if it has a title, the second field.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            if (rows.at(i).fields.size() > header.size())
                y.errors.append(where(name, rows.at(i).first_line) % u"too many fields"_s);
            if (!rows.at(i).blank && rows.at(i).fields.size() > 1 &&
                !rows.at(i).fields.at(1).isEmpty())
                y.books.insert(book.simplified());
        }
    }
    return y;
}

Yield yield_stompbox(const QString &root)
{
    // Each row that is not blank is an entry, whatever its text; only the limit of three fields is
    // checked.
    return walk_named(root, u"StompBox"_s, 3, [](const QStringList &) { return true; });
}

Yield yield_user(const QString &root)
{
    Yield y;
    const QSet<QString> excluded = read_exclusions(root, u"User"_s);
    // Accepts a minus sign and blanks around the number, so " 12 " and "-2" pass, while "12a",
    // "3.5" and an empty field do not.
    const QRegularExpression whole_number(u"^\\s*-?\\d+\\s*$"_s);
    for (const QString &path : walked_files(root, u"User"_s)) {
        const QString book = book_of_csv(path);
        if (excluded.contains(book))
            continue;
        // Stands before the loop because the User sheet offsets are expected to name each file
        // read, even one whose rows are all skipped.
        y.read_books.insert(book.simplified());
        for (const CsvRow &row : csv_file(path, u',', y)) {
            // Blank rows are not passed over here. Their single empty field is no comment, so they
            // go on to the field count below and are reported.
            const QString title = row.fields.at(0);
            if (title.startsWith(u'#') || title == u"--Skip--"_s)
                continue;
            if (row.fields.size() < 3 || !whole_number.match(row.fields.at(1)).hasMatch() ||
                !whole_number.match(row.fields.at(2)).hasMatch()) {
                y.errors.append(where(path, row.first_line) % u"not title, page, sheet"_s);
                continue;
            }
            y.books.insert(book.simplified());
        }
    }
    return y;
}

Yield yield_of(const QString &root, const QString &source)
{
    // Built once, at the first call. The results are not kept: each call reads and parses the
    // source's files again.
    static const std::map<QString, std::function<Yield(const QString &)>> readers = {
        {u"Orvalle"_s, yield_orvalle},
        {u"Buffalo"_s, yield_buffalo},
        {u"ExtractedIndex"_s, yield_extractedindex},
        {u"Brenmoor"_s, yield_brenmoor},
        {u"Dunthorpe"_s, yield_dunthorpe},
        {u"Velk"_s, yield_velk},
        {u"Skrivarna"_s, yield_skrivarna},
        {u"StompBox"_s, yield_stompbox},
        {u"User"_s, yield_user}};
    return readers.at(source)(root);
}

// "a | b" lines with exactly `bars` bars; the trimmed fields in order.
QList<QStringList> bar_fields(const QString &path, int min_bars, int max_bars, QStringList &errors,
                              bool comments)
{
    QList<QStringList> result;
    const QStringList lines = text_lines(read_text(path));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        // With comments off, a line that starts with "#" is data like any other, and an empty line
        // has no bar and is a fault whenever min_bars is at least 1.
        if (comments && (line.isEmpty() || line.startsWith(u'#')))
            continue;
        // A line that passes has one field more than it has bars. Callers that ask for at least
        // one bar can thus read fields 0 and 1 unchecked, and those that ask for two bars also
        // field 2.
        const int bars = static_cast<int>(line.count(u'|'));
        if (bars < min_bars || bars > max_bars) {
            errors.append(where(path, i + 1) % QString::number(bars) % u" bars"_s);
            continue;
        }
        QStringList fields = line.split(u'|');
        for (QString &field : fields)
            field = field.trimmed();
        result.append(fields);
    }
    return result;
}

QSet<QString> canonical_names(const QString &root, QStringList &errors)
{
    QSet<QString> names;
    const QString path = root % u"/Canonical/CanonicalNames.txt"_s;
    for (const QStringList &f : bar_fields(path, 2, 2, errors, true)) {
        bool number = false;
        // The priority must be a whole number or "-". The middle field is not checked, and the
        // name must be new, since the maps refer to a canonical by its name alone.
        f.at(0).toInt(&number);
        if (!number && f.at(0) != u"-"_s)
            errors.append(path % u": priority "_s % f.at(0));
        if (f.at(2).isEmpty() || names.contains(f.at(2)))
            errors.append(path % u": empty or repeated name '"_s % f.at(2) % u"'"_s);
        names.insert(f.at(2));
    }
    return names;
}

// Logical lines of a file with backslash continuations; a final backslash is a fault.
QStringList joined_lines(const QString &path, QStringList &errors)
{
    QStringList result;
    QString pending;
    bool continuing = false;
    for (const QString &line : text_lines(read_text(path))) {
        // Lines are joined before anyone looks at their content, so a comment that ends in a
        // backslash takes the next line with it. "A | (1, 2) \" followed by "(5, 3)" is one line
        // with two pairs.
        pending += line;
        continuing = pending.endsWith(u'\\');
        if (continuing) {
            pending.chop(1);
            continue;
        }
        result.append(pending);
        pending.clear();
    }
    // Text still pending at this point is not in the result; the fault stands in its place.
    if (continuing)
        errors.append(path % u": last line ends in a backslash"_s);
    return result;
}

QString join_errors(const QStringList &errors)
{
    return errors.join(u"\n"_s);
}

} // namespace

class TestPackageData : public QObject {
    Q_OBJECT

    // The shipped package data, and a small data set of the benchmark generator,
    // which must pass the same checks so that the benchmark times real work.
    QTemporaryDir m_synthetic_dir;
    // Empty until initTestCase has run the generator. The folder lives as long as m_synthetic_dir,
    // whose destructor removes it.
    QString m_synthetic;

    // The test rows carry just the name of a data set, and each test turns it into a folder here.
    // Any name but "shipped" gives the synthetic set.
    QString root_of(const QString &dataset)
    {
        if (dataset == u"shipped"_s)
            return QStringLiteral(TW_SOURCE_DIR "/package-data");
        return m_synthetic;
    }

    static void add_datasets()
    {
        QTest::addColumn<QString>("dataset");
        QTest::newRow("shipped") << u"shipped"_s;
        QTest::newRow("synthetic") << u"synthetic"_s;
    }

private slots:
    // Qt runs no test function when this one fails, so a generator that does not work also stops
    // the tests of the shipped data.
    void initTestCase()
    {
        QVERIFY(m_synthetic_dir.isValid());
        const tw_test::Run gen = tw_test::run_program(
            QStringLiteral(TW_GEN_SYNTHETIC),
            {u"--out"_s, m_synthetic_dir.path() % u"/set"_s, u"--rows"_s, u"3000"_s,
             u"--template"_s, QStringLiteral(TW_SOURCE_DIR "/resources/tarnwick.conf.proto")});
        QVERIFY2(gen.status == 0, qPrintable(gen.err));
        m_synthetic = m_synthetic_dir.path() % u"/set/package-data"_s;
    }

    // Two data sets times nine sources give 18 rows. Skrivarna lists its book list as the required
    // file because its raw files do not end in ".csv"; left empty, the column would send it to
    // walked_files, which finds none.
    void source_files_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("raw_files"); // empty: found by walking
        for (const QString &dataset : {u"shipped"_s, u"synthetic"_s}) {
            for (const QString &source : source_names) {
                QStringList raw;
                if (source == u"Buffalo"_s)
                    raw = {u"Raw-Index/buffalo-index.csv.gz"_s};
                else if (source == u"ExtractedIndex"_s)
                    raw = {u"Raw-Index/extracted.csv"_s};
                else if (source == u"Brenmoor"_s)
                    raw = {u"Raw-Index/index.raw"_s};
                else if (source == u"Velk"_s)
                    raw = {u"Raw-Index/velk.csv"_s};
                else if (source == u"Skrivarna"_s)
                    raw = {u"books-unique.txt"_s};
                QTest::newRow(qPrintable(dataset % u'/' % source)) << dataset << source << raw;
            }
        }
    }

    // Every source folder holds its raw index, its exclusion list and its two maps,
    // and its raw rows have the field counts its converter reads without a warning.
    void source_files()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, source);
        const QString root = root_of(dataset);
        QFETCH(QStringList, raw_files);
        const QString dir = source_dir(root, source);
        for (const QString &name :
             {u"Local-Exclusions.txt"_s, u"Local2Canon.txt"_s, u"Sheet-Offsets.txt"_s})
            QVERIFY2(QFileInfo(dir % u'/' % name).isFile(), qPrintable(dir % u'/' % name));
        for (const QString &name : raw_files)
            QVERIFY2(QFileInfo(dir % u'/' % name).isFile(), qPrintable(dir % u'/' % name));
        if (raw_files.isEmpty())
            QVERIFY2(!walked_files(root, source).isEmpty(),
                     qPrintable(source % u": no .csv file"_s));

        const Yield y = yield_of(root, source);
        // The faults are tested before the number of books, since a faulty row can be the reason
        // that a book is absent.
        QVERIFY2(y.errors.isEmpty(), qPrintable(join_errors(y.errors)));
        QVERIFY2(y.books.size() >= 2, qPrintable(source % u": fewer than two books"_s));
        // Each sample shows the exclusion list at work.
        QVERIFY2(!read_exclusions(root, source).isEmpty(), qPrintable(source));
    }

    void local2canon_data() { source_files_data(); }

    // Local2Canon names exactly the books the raw index yields, each once, each
    // mapped to a canonical name that the canonical names file holds.
    void local2canon()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, source);
        const QString root = root_of(dataset);
        QStringList errors;
        const QSet<QString> canonicals = canonical_names(root, errors);
        const QString path = source_dir(root, source) % u"/Local2Canon.txt"_s;
        QSet<QString> locals;
        for (const QStringList &f : bar_fields(path, 1, 1, errors, false)) {
            if (f.at(0).isEmpty() || f.at(1).isEmpty())
                errors.append(path % u": empty field"_s);
            if (locals.contains(f.at(0)))
                errors.append(path % u": repeated local name "_s % f.at(0));
            if (!canonicals.contains(f.at(1)))
                errors.append(path % u": unknown canonical name "_s % f.at(1));
            locals.insert(f.at(0));
        }
        QVERIFY2(errors.isEmpty(), qPrintable(join_errors(errors)));
        // Compares whole sets, so it fails both for a book without a mapping and for a mapping
        // whose book yields nothing. Repeated names have to be caught in the loop, because the set
        // would hide them.
        QCOMPARE(locals, yield_of(root, source).books);
    }

    void sheet_offsets_data() { source_files_data(); }

    // Sheet-Offsets: one "|" per logical line, whole-number pairs in increasing
    // order of first sheet, a line with pairs for every book that has entries.
    void sheet_offsets()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, source);
        const QString root = root_of(dataset);
        QStringList errors;
        const QString path = source_dir(root, source) % u"/Sheet-Offsets.txt"_s;
        // The parts are matched as any text, not just digits, so that a pair such as (5, x) is
        // found and reported by the number test instead of being passed over.
        const QRegularExpression pair(u"\\((.*?),(.*?)\\)"_s);
        QSet<QString> with_pairs;
        QSet<QString> named;
        for (const QString &raw : joined_lines(path, errors)) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (line.count(u'|') != 1) {
                errors.append(path % u": not one bar: "_s % line);
                continue;
            }
            const QString local = line.section(u'|', 0, 0).trimmed();
            named.insert(local);
            // Starts anew for each line, as the order counts within one book only. (1, 10) (12,
            // 11) (14, 12) passes; a repeated or smaller first sheet is a fault. The offsets
            // themselves may go up or down.
            int previous = INT_MIN;
            auto matches = pair.globalMatch(line.section(u'|', 1));
            while (matches.hasNext()) {
                const auto m = matches.next();
                bool ok_sheet = false;
                bool ok_offset = false;
                const int sheet = m.captured(1).trimmed().toInt(&ok_sheet);
                m.captured(2).trimmed().toInt(&ok_offset);
                if (!ok_sheet || !ok_offset || sheet <= previous)
                    errors.append(path % u": bad pair "_s % m.captured(0));
                previous = sheet;
                with_pairs.insert(local);
            }
        }
        QVERIFY2(errors.isEmpty(), qPrintable(join_errors(errors)));
        const Yield y = yield_of(root, source);
        // Tests that every yielded book is among those with pairs. A named book without pairs is
        // thus a fault only if it has entries.
        QVERIFY2(with_pairs.contains(y.books), qPrintable(source));
        // The User file is the converter's own output: one line per book it reads.
        if (source == u"User"_s)
            QCOMPARE(named, y.read_books);
        else
            QCOMPARE(named, y.books);
    }

    void dunthorpe_table()
    {
        // Holds views into the table's own names, not copies. The table may name a book only once,
        // since columns_of has a single answer for a name.
        std::set<std::u16string_view> names;
        int three = 0;
        for (const auto &entry : dunthorpe_books::column_table) {
            QVERIFY(!names.contains(entry.name));
            names.insert(entry.name);
            QVERIFY(entry.columns == 2 || entry.columns == 3);
            three += entry.columns == 3 ? 1 : 0;
        }
        // A fixed count: adding or removing a three-column book means changing this number too.
        // The assertions after it are checked while compiling, and the last one shows that a name
        // in the wrong case counts as unknown.
        QCOMPARE(three, 20);
        static_assert(dunthorpe_books::columns_of(u"Oakhurst Pocket Book") == 2);
        static_assert(dunthorpe_books::columns_of(u"Alder Creek Fakebook") == 3);
        static_assert(dunthorpe_books::columns_of(u"alder creek fakebook") == 0);
    }

    void canonical_files_data() { add_datasets(); }

    void canonical_files()
    {
        QFETCH(QString, dataset);
        const QString root = root_of(dataset);
        QStringList errors;
        const QSet<QString> canonicals = canonical_names(root, errors);
        QVERIFY(canonicals.size() >= 10);
        const QString map = root % u"/Canonical/Example-Canonical2File.txt"_s;
        const QList<QStringList> links = bar_fields(map, 1, 1, errors, false);
        QVERIFY(!links.isEmpty());
        // A link must lead from a known canonical to a path that ends in ".pdf" in lower case and
        // has no backslash.
        for (const QStringList &f : links) {
            if (!canonicals.contains(f.at(0)) || !f.at(1).endsWith(u".pdf"_s) ||
                f.at(1).contains(u'\\'))
                errors.append(map % u": "_s % f.join(u'|'));
        }
        // Correction files allow no comments and no empty lines; one or two bars.
        for (const QString &name : {u"Corrections.A.txt"_s, u"Corrections.B.txt"_s}) {
            const QString path = root % u"/Canonical/"_s % name;
            const QList<QStringList> lines = bar_fields(path, 1, 2, errors, false);
            QVERIFY2(!lines.isEmpty(), qPrintable(path));
            for (const QStringList &f : lines) {
                if (f.at(0).isEmpty())
                    errors.append(path % u": empty title to correct"_s);
            }
        }
        QVERIFY2(errors.isEmpty(), qPrintable(join_errors(errors)));
    }

    void youtube_index_data() { add_datasets(); }

    void youtube_index()
    {
        QFETCH(QString, dataset);
        const QString root = root_of(dataset);
        const QString path = root % u"/YouTube-Index/Titles.json.gz"_s;
        QByteArray plain;
        QVERIFY2(tw_test::gunzip(read_bytes(path), plain), qPrintable(path));
        // The last argument turns exceptions off, so malformed text gives a discarded value, which
        // the next check catches.
        const auto doc = nlohmann::json::parse(plain.constData(), plain.constData() + plain.size(),
                                               nullptr, false);
        QVERIFY2(!doc.is_discarded() && doc.is_object(), "not a JSON object");
        // On a const value operator[] must not be used with a key that is not there. Each access
        // in this test therefore follows a contains() for the same key.
        QVERIFY(doc.contains("contents") && doc["contents"].is_array());
        QVERIFY(doc["contents"].size() >= 5);
        bool some_empty = false;
        for (const auto &entry : doc["contents"]) {
            QVERIFY(entry.is_object());
            QVERIFY(entry.contains("title") && entry["title"].is_string());
            QVERIFY(entry.contains("links") && entry["links"].is_array());
            // The file must have at least one title without links, the case in which a reader has
            // an entry but nothing to show for it.
            some_empty = some_empty || entry["links"].empty();
            for (const auto &link : entry["links"]) {
                QVERIFY(link.is_object());
                QVERIFY(link.contains("ytitle") && link["ytitle"].is_string());
                QVERIFY(link.contains("id") && link["id"].is_string());
                QCOMPARE(link["id"].get<std::string>().size(), size_t(11));
            }
        }
        QVERIFY(some_empty);
    }

    void book_list()
    {
        const QString root = root_of(u"shipped"_s);
        const QString text = read_text(root % u"/Book-Lists/Sample-Books.txt"_s);
        QVERIFY(!text.isEmpty());
        // The name has to fill a line of its own with "\n" on both sides, so a name on the first
        // line or within a longer line does not count.
        for (const QString &source : source_names)
            QVERIFY2(text.contains(u'\n' % source % u'\n'), qPrintable(source));
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestPackageData)
#include "test_package_data.moc"
