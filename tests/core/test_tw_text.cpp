#include "core/tw_text.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The lines a reader gives for the bytes, fed to it in pieces of chunk bytes.
QList<QByteArray> read_lines(const QByteArray &bytes, qsizetype chunk, QList<qsizetype> *numbers)
{
    qsizetype pos = 0;
    tw_text::LineReader reader(
        [&](char *buffer, qsizetype size) {
            const qsizetype n = std::min(size, bytes.size() - pos);
            std::copy_n(bytes.constData() + pos, n, buffer);
            pos += n;
            return n;
        },
        chunk);
    QList<QByteArray> lines;
    QByteArray line;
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
};

void TestTwText::split_lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("lf") << u"a\nb\n"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("crlf") << u"a\r\nb\r\n"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("cr only") << u"a\rb\r"_s << QStringList{u"a"_s, u"b"_s};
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
    const QByteArray bytes = text.toUtf8();
    for (const QByteArrayView line : tw_text::split_lines(QByteArrayView(bytes)))
        from_bytes << QString::fromUtf8(line);
    QCOMPARE(from_bytes, lines);
    QCOMPARE(tw_text::ends_with_line_end(text), text.endsWith(u'\n') || text.endsWith(u'\r'));
}

void TestTwText::line_reader_keeps_line_ends()
{
    const QByteArray text = "one\r\ntwo\rthree\n\r\nlast";
    const QList<QByteArray> expected = {"one\r\n", "two\r", "three\n", "\r\n", "last"};
    // Every piece size, so that a CR LF falls across every boundary once.
    for (qsizetype chunk = 1; chunk <= text.size() + 1; ++chunk) {
        QList<qsizetype> numbers;
        QCOMPARE(read_lines(text, chunk, &numbers), expected);
        QCOMPARE(numbers, (QList<qsizetype>{1, 2, 3, 4, 5}));
    }
    QList<qsizetype> numbers;
    QCOMPARE(read_lines("a\r", 1, &numbers), QList<QByteArray>{"a\r"});
    QCOMPARE(read_lines(QByteArray(), 4, &numbers), QList<QByteArray>());
}

void TestTwText::decode_line_falls_back_to_latin1()
{
    bool latin1 = true;
    QCOMPARE(tw_text::decode_line("Caf\xc3\xa9", &latin1), u"Caf\u00e9"_s);
    QVERIFY(!latin1);
    QCOMPARE(tw_text::decode_line("Caf\xe9 Society", &latin1), u"Caf\u00e9 Society"_s);
    QVERIFY(latin1);
    // A character cut short at the end is no UTF-8 either.
    QCOMPARE(tw_text::decode_line("ab\xc3", &latin1), u"ab\u00c3"_s);
    QVERIFY(latin1);
}

QTEST_APPLESS_MAIN(TestTwText)
#include "test_tw_text.moc"
