/*
 * Checks the CSV reader and the gzip helpers, both with small texts held in memory and with data
 * read in pieces. Each CSV sample is parsed from the whole text and again through a line source
 * fed byte by byte, and the two must agree on the rows and on the lines they start on. The gzip
 * tests compress and unpack data, compare the exact header bytes, and then feed joined, padded,
 * limited and damaged streams. Files are needed just for the last part, where the error text has
 * to name the path.
 */
#include "core/fb_csv.h"
#include "core/tw_gzip.h"
#include "core/tw_text.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;

class TestFbCsv : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void row_lines_and_open_quote();
    void gzip_round_trip_is_deterministic();
    void gzip_errors_name_the_file();
};

void TestFbCsv::rows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<Rows>("expected");
    // A QChar and not a bare u',', because the type of a value must match that of its column.
    const QChar comma = u',';
    QTest::newRow("plain") << u"a,b\nc,d\n"_s << comma << Rows{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}};
    QTest::newRow("no final line end") << u"a,b"_s << comma << Rows{{u"a"_s, u"b"_s}};
    QTest::newRow("blanks kept") << u" a , b "_s << comma << Rows{{u" a "_s, u" b "_s}};
    // An empty line gives a row with no fields at all, whereas a line holding "" gives a row with
    // one empty field, as a later row shows.
    QTest::newRow("empty line is a row without fields")
        << u"a\n\nb\n"_s << comma << Rows{{u"a"_s}, {}, {u"b"_s}};
    QTest::newRow("empty fields") << u",\n,,x\n"_s << comma
                                  << Rows{{u""_s, u""_s}, {u""_s, u""_s, u"x"_s}};
    QTest::newRow("quoted comma") << u"\"a, b\",c\n"_s << comma << Rows{{u"a, b"_s, u"c"_s}};
    // Within quotes two quote marks stand for one. Of the three after hi, the first two give a
    // literal quote and the third closes the field.
    QTest::newRow("doubled quote")
        << u"\"say \"\"hi\"\"\",x\n"_s << comma << Rows{{u"say \"hi\""_s, u"x"_s}};
    QTest::newRow("line end inside quotes")
        << u"\"one\ntwo\",3\nnext\n"_s << comma << Rows{{u"one\ntwo"_s, u"3"_s}, {u"next"_s}};
    QTest::newRow("empty quoted field") << u"\"\"\n"_s << comma << Rows{{u""_s}};
    // A quote mark opens a quoted field just at the field's start; after the a it is an ordinary
    // character.
    QTest::newRow("quote inside a field is literal")
        << u"a\"b,c\n"_s << comma << Rows{{u"a\"b"_s, u"c"_s}};
    // Text after the closing quote is added to the field up to the next delimiter: ab and cd give
    // abcd.
    QTest::newRow("text after the closing quote")
        << u"\"ab\"cd,e\n"_s << comma << Rows{{u"abcd"_s, u"e"_s}};
    QTest::newRow("crlf") << u"a,b\r\nc\r\n"_s << comma << Rows{{u"a"_s, u"b"_s}, {u"c"_s}};
    // Each CR ends a line of its own, so two in a row give an empty row between them.
    QTest::newRow("cr only") << u"a,b\r\rc\r"_s << comma << Rows{{u"a"_s, u"b"_s}, {}, {u"c"_s}};
    QTest::newRow("line ends kept inside quotes")
        << u"\"1\r2\r\n3\",x\r"_s << comma << Rows{{u"1\r2\r\n3"_s, u"x"_s}};
    QTest::newRow("semicolon") << u"1;\"x;y\";z,w\n"_s << QChar(u';')
                               << Rows{{u"1"_s, u"x;y"_s, u"z,w"_s}};
    QTest::newRow("non-ascii") << u"Café,Ölbaum\n"_s << comma << Rows{{u"Café"_s, u"Ölbaum"_s}};
}

void TestFbCsv::rows()
{
    QFETCH(QString, text);
    QFETCH(QChar, delimiter);
    QFETCH(Rows, expected);
    QCOMPARE(FbCsv::rows(text, delimiter), expected);

    // Read line by line, a byte at a time from a device, the rows and the lines
    // they start on are the same.
    QBuffer device;
    device.setData(text.toUtf8());
    QVERIFY(device.open(QIODevice::ReadOnly));
    // With pieces of one byte, the CR and LF of one line end arrive in separate reads, and so do
    // the two bytes of "é".
    tw_text::LineReader lines(
        [&](char *buffer, qsizetype size) { return qsizetype(device.read(buffer, size)); }, 1);
    FbCsv streamed(
        [&](QString &line) {
            // Decoded once the line is complete, since a partial UTF-8 sequence would not give the
            // character. The line must come with its own ending, or the line ends inside quotes
            // would be lost.
            QByteArray raw;
            if (!lines.next(raw))
                return false;
            line = QString::fromUtf8(raw);
            return true;
        },
        delimiter);
    FbCsv whole(text, delimiter);
    QStringList row, whole_row;
    // A row missing from the streamed reader fails inside the loop; one too many is caught by the
    // check after it.
    while (whole.next_row(whole_row)) {
        QVERIFY(streamed.next_row(row));
        QCOMPARE(row, whole_row);
        QCOMPARE(streamed.row_line(), whole.row_line());
    }
    QVERIFY(!streamed.next_row(row));
}

void TestFbCsv::row_lines_and_open_quote()
{
    FbCsv reader(u"a\n\"b\nc\"\nd\n\"open\nend"_s);
    QStringList row, last;
    QList<qsizetype> lines;
    while (reader.next_row(row)) {
        lines << reader.row_line();
        // Kept apart, because the last call of next_row(), which returns false, also gets row to
        // write to.
        last = row;
    }
    QCOMPARE(lines, (QList<qsizetype>{1, 2, 4, 5}));
    QCOMPARE(last, QStringList{u"open\nend"_s});
    QVERIFY(reader.unterminated_quote());
}

void TestFbCsv::gzip_round_trip_is_deterministic()
{
    QByteArray data;
    // The numbers repeat after 1000 lines, so the data shrinks well. It comes to 177800 bytes, and
    // the largest product, 19999 * 7919, still fits an int.
    for (int i = 0; i < 20000; ++i)
        data += "line " + QByteArray::number(i * 7919 % 1000) + '\n';
    const QByteArray a = tw_gzip::compress(data);
    const QByteArray b = tw_gzip::compress(data);
    QCOMPARE(a, b);
    // Magic, deflate, no flags, no time stamp, maximum compression, unknown system.
    QCOMPARE(a.left(10), QByteArray::fromHex("1f8b0800000000000"
                                             "2ff"));
    QByteArray back;
    QString error;
    QVERIFY(tw_gzip::decompress(a, &back, &error));
    QCOMPARE(back, data);
    // Two members one after another read as one stream.
    QVERIFY(tw_gzip::decompress(a + tw_gzip::compress("tail"), &back, &error));
    QCOMPARE(back, data + "tail");
    // back still holds the text of the step before, so this also shows that decompress() replaces
    // its contents.
    QVERIFY(tw_gzip::decompress(tw_gzip::compress(QByteArray()), &back, &error));
    QCOMPARE(back, QByteArray());

    // Read in small pieces, padding between members and at the end included.
    QBuffer device;
    device.setData(a + QByteArray(3, '\0') + tw_gzip::compress("tail") + QByteArray(5, '\0'));
    QVERIFY(device.open(QIODevice::ReadOnly));
    tw_gzip::Reader reader(device);
    QByteArray pieces;
    char piece[7];
    qsizetype got = 0;
    // The loop ends on zero and on a negative result alike; the check of got after it tells the
    // end of the data from an error.
    while ((got = reader.read(piece, sizeof piece, &error)) > 0)
        pieces.append(piece, got);
    QCOMPARE(got, 0);
    QCOMPARE(pieces, data + "tail");

    // A limit takes the data up to its size and refuses one byte more.
    QVERIFY(tw_gzip::decompress(a, &back, &error, data.size()));
    QCOMPARE(back, data);
    QVERIFY(!tw_gzip::decompress(a, &back, &error, data.size() - 1));
    QCOMPARE(error, u"it inflates to more than %1 bytes"_s.arg(data.size() - 1));
}

void TestFbCsv::gzip_errors_name_the_file()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray good = tw_gzip::compress("some text that is long enough to cut");
    const struct {
        const char *name;
        // The gzip trailer is 8 bytes, checksum and length. Cutting 6 leaves the compressed data
        // whole but the trailer short, while 8 replaced bytes give a trailer of full length with a
        // wrong checksum.
        QByteArray bytes;
    } cases[] = {{"plain.gz", "not gzip at all"},
                 {"cut.gz", good.left(good.size() - 6)},
                 {"crc.gz", good.left(good.size() - 8) + QByteArray(8, 'x')}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closed before reading, so that the buffered bytes are in the file.
        f.close();
        try {
            tw_gzip::read_file(path);
            QFAIL(c.name);
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
        }
    }
    try {
        tw_gzip::read_file(dir.filePath(u"missing.gz"_s));
        QFAIL("missing file read");
    } catch (const std::exception &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(u"missing.gz"_s));
    }
}

QTEST_APPLESS_MAIN(TestFbCsv)
#include "test_fb_csv.moc"
