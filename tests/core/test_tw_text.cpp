/*
 * Checks the text helpers in three groups: cutting text and bytes into lines, ordering and padding
 * by code point, and writing numbers with fixed decimals. Most tests take their cases from a _data
 * slot, one row per case. The line reader is tested through read_lines(), which feeds it from
 * memory in pieces of a chosen size, so that line ends can be made to fall on the border between
 * two pieces.
 */
#include "core/tw_text.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The lines a reader gives for the bytes, fed to it in pieces of chunk bytes.
QList<QByteArray> read_lines(const QByteArray &bytes, qsizetype chunk, QList<qsizetype> *numbers)
{
    // Kept outside the lambda and captured by reference, so that each call goes on where the last
    // one stopped.
    qsizetype pos = 0;
    tw_text::LineReader reader(
        [&](char *buffer, qsizetype size) {
            // Once all bytes are handed out this is 0, and the reader is told of the end by a
            // returned count of 0.
            const qsizetype n = std::min(size, bytes.size() - pos);
            std::copy_n(bytes.constData() + pos, n, buffer);
            pos += n;
            return n;
        },
        chunk);
    QList<QByteArray> lines;
    QByteArray line;
    // The same buffer is passed in each time, so every line is copied into the list before the
    // next call overwrites it.
    while (reader.next(line)) {
        lines << line;
        *numbers << reader.line_number();
    }
    return lines;
}

} // namespace

class TestTwText : public QObject {
    Q_OBJECT

private slots:
    void split_lines_data();
    void split_lines();
    void line_reader_keeps_line_ends();
    void decode_line_falls_back_to_latin1();

    void code_point_order_data();
    void code_point_order();
    void sorted_by_code_point();
    void width_data();
    void width();
    void fixed_decimals_data();
    void fixed_decimals();
};

void TestTwText::split_lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // No text gives no line at all, whereas a single line end gives one empty line, as the last
    // row shows.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("lf") << u"a\nb\n"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("crlf") << u"a\r\nb\r\n"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("cr only") << u"a\rb\r"_s << QStringList{u"a"_s, u"b"_s};
    // CR LF ends "a", the lone CR ends an empty line, LF ends "b", the next LF ends another empty
    // line, and "c" needs no line end.
    QTest::newRow("mixed, blank lines kept")
        << u"a\r\n\rb\n\nc"_s << QStringList{u"a"_s, u""_s, u"b"_s, u""_s, u"c"_s};
    QTest::newRow("lf cr is two line ends") << u"a\n\rb"_s << QStringList{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("only a line end") << u"\r"_s << QStringList{u""_s};
}

void TestTwText::split_lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(tw_text::split_lines(text), lines);
    QStringList from_bytes;
    // Held in a variable because the byte overload returns views, which need these bytes to stay
    // alive throughout the loop.
    const QByteArray bytes = text.toUtf8();
    for (const QByteArrayView line : tw_text::split_lines(QByteArrayView(bytes)))
        from_bytes << QString::fromUtf8(line);
    QCOMPARE(from_bytes, lines);
    QCOMPARE(tw_text::ends_with_line_end(text), text.endsWith(u'\n') || text.endsWith(u'\r'));
}

void TestTwText::line_reader_keeps_line_ends()
{
    // Mixes CR LF, CR and LF, a blank line and a last line without an end. Pieces of 4 bytes, for
    // instance, cut the first CR LF in two: "one" and CR arrive, then the LF.
    const QByteArray text = "one\r\ntwo\rthree\n\r\nlast";
    const QList<QByteArray> expected = {"one\r\n", "two\r", "three\n", "\r\n", "last"};
    // Every piece size, so that a CR LF falls across every boundary once.
    for (qsizetype chunk = 1; chunk <= text.size() + 1; ++chunk) {
        QList<qsizetype> numbers;
        QCOMPARE(read_lines(text, chunk, &numbers), expected);
        QCOMPARE(numbers, (QList<qsizetype>{1, 2, 3, 4, 5}));
    }
    QList<qsizetype> numbers;
    // A CR as the very last byte still ends its line, although the reader cannot know that no LF
    // follows until it has asked for more.
    QCOMPARE(read_lines("a\r", 1, &numbers), QList<QByteArray>{"a\r"});
    QCOMPARE(read_lines(QByteArray(), 4, &numbers), QList<QByteArray>());
}

void TestTwText::decode_line_falls_back_to_latin1()
{
    // Starts as true so that the first check proves that the flag is also written when the bytes
    // are good UTF-8.
    bool latin1 = true;
    QCOMPARE(tw_text::decode_line("Caf\xc3\xa9", &latin1), u"Caf\u00e9"_s);
    QVERIFY(!latin1);
    // E9 would open a three-byte sequence, but a blank follows, so the line is read as Latin-1,
    // where E9 is é.
    QCOMPARE(tw_text::decode_line("Caf\xe9 Society", &latin1), u"Caf\u00e9 Society"_s);
    QVERIFY(latin1);
    // A character cut short at the end is no UTF-8 either.
    QCOMPARE(tw_text::decode_line("ab\xc3", &latin1), u"ab\u00c3"_s);
    QVERIFY(latin1);
}

void TestTwText::code_point_order_data()
{
    QTest::addColumn<QString>("smaller");
    QTest::addColumn<QString>("larger");

    QTest::newRow("ASCII") << u"Zed A"_s << u"Zed B"_s;
    QTest::newRow("prefix") << u"Zed"_s << u"Zed "_s;
    // U+1F3B7 is the pair D83C DFB7, which UTF-16 units put before U+FF0A.
    QTest::newRow("U+FF0A before U+1F3B7") << u"Zed \uFF0A"_s << u"Zed \U0001F3B7"_s;
    QTest::newRow("U+E000 before U+10000") << u"\uE000"_s << u"\U00010000"_s;
    // Here both orders agree, since D7FF is just below the first surrogate; a correction for
    // surrogates must not disturb this case.
    QTest::newRow("U+D7FF before U+10000") << u"\uD7FF"_s << u"\U00010000"_s;
    QTest::newRow("two pairs by their trail") << u"\U0001F3B7"_s << u"\U0001F3B8"_s;
    // The pairs are D83C DFFF and D83D DC00: the lead decides, although the trail of the larger
    // text is the smaller one.
    QTest::newRow("two pairs by their lead") << u"\U0001F3FF"_s << u"\U0001F400"_s;
}

void TestTwText::code_point_order()
{
    QFETCH(QString, smaller);
    QFETCH(QString, larger);
    QVERIFY(tw_text::code_point_less(smaller, larger));
    QVERIFY(!tw_text::code_point_less(larger, smaller));
    // A text is not less than itself, a condition std::sort sets for its comparison.
    QVERIFY(!tw_text::code_point_less(smaller, smaller));
    // The order of SQLite's BINARY collation: the UTF-8 bytes.
    QVERIFY(smaller.toUtf8() < larger.toUtf8());
}

void TestTwText::sorted_by_code_point()
{
    // U+1F3B7 is one code point above U+FFFD but its first UTF-16 unit is below.
    const QString high = u"\U0001F3B7"_s;
    const QString bmp = u"\uFFFD"_s;
    QCOMPARE(tw_text::sorted_by_code_point({high, bmp, u"b"_s, u"B"_s, u"a"_s}),
             (QStringList{u"B"_s, u"a"_s, u"b"_s, bmp, high}));
}

void TestTwText::width_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");

    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("ASCII") << u"Beta"_s << qsizetype(4);
    // Five letters, a blank and one character outside the basic plane: 7 code points, but 8 UTF-16
    // units.
    QTest::newRow("U+1F3B7") << u"Gamma \U0001F3B7"_s << qsizetype(7);
    // Half a pair counts as one, and the letter beside it is not swallowed.
    QTest::newRow("lone lead") << QString(QChar(0xD83C)) + u"x"_s << qsizetype(2);
    QTest::newRow("lone trail") << u"x"_s + QString(QChar(0xDFB7)) << qsizetype(2);
}

void TestTwText::width()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    QCOMPARE(tw_text::code_point_count(text), count);
    const QString right = tw_text::right_justified(text, 10);
    const QString left = tw_text::left_justified(text, 10);
    // The width of 10 is a minimum: longer texts are not cut.
    QCOMPARE(tw_text::code_point_count(right), std::max<qsizetype>(count, 10));
    QVERIFY(right.endsWith(text));
    QVERIFY(left.startsWith(text));
    QCOMPARE(right.size(), left.size());
    // A text as wide as the column, or wider, gets no blank.
    QCOMPARE(tw_text::right_justified(text, count), text);
    // For the empty text the width is -1, so a negative width must add nothing either.
    QCOMPARE(tw_text::left_justified(text, count - 1), text);
}

void TestTwText::fixed_decimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    // Exact binary ties round to the even digit, as printf does.
    QTest::newRow("0.125") << 0.125 << 2 << u"0.12"_s;
    // 0.375 lies exactly between 0.37 and 0.38 and goes to the even 8, where 0.125 goes down to
    // the even 2.
    QTest::newRow("0.375") << 0.375 << 2 << u"0.38"_s;
    QTest::newRow("0.625") << 0.625 << 2 << u"0.62"_s;
    QTest::newRow("-0.125") << -0.125 << 2 << u"-0.12"_s;
    // 2.675 is stored a little below, 1.005 a little below too.
    QTest::newRow("2.675") << 2.675 << 2 << u"2.67"_s;
    QTest::newRow("1.005") << 1.005 << 2 << u"1.00"_s;
    QTest::newRow("two thirds") << 2.0 / 3.0 << 2 << u"0.67"_s;
    QTest::newRow("whole") << 3.0 << 2 << u"3.00"_s;
    // With no decimals the point disappears as well, and the tie goes to the even 2.
    QTest::newRow("2.5 to none") << 2.5 << 0 << u"2"_s;
    // The digits are written out in full, never with an exponent.
    QTest::newRow("large") << 1e20 << 2 << u"100000000000000000000.00"_s;
}

void TestTwText::fixed_decimals()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(tw_text::fixed_decimals(value, decimals), text);
}

QTEST_APPLESS_MAIN(TestTwText)
#include "test_tw_text.moc"
