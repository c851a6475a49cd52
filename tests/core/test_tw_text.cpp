// Code-point order and width, and printf's two-decimal figures.

#include "core/tw_text.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

class TestTwText : public QObject {
    Q_OBJECT

private slots:
    void code_point_order_data();
    void code_point_order();
    void width_data();
    void width();
    void fixed_decimals_data();
    void fixed_decimals();
};

void TestTwText::code_point_order_data()
{
    QTest::addColumn<QString>("smaller");
    QTest::addColumn<QString>("larger");

    QTest::newRow("ASCII") << u"Zed A"_s << u"Zed B"_s;
    QTest::newRow("prefix") << u"Zed"_s << u"Zed "_s;
    // U+1F3B7 is the pair D83C DFB7, which UTF-16 units put before U+FF0A.
    QTest::newRow("U+FF0A before U+1F3B7") << u"Zed \uFF0A"_s << u"Zed \U0001F3B7"_s;
    QTest::newRow("U+E000 before U+10000") << u"\uE000"_s << u"\U00010000"_s;
    QTest::newRow("U+D7FF before U+10000") << u"\uD7FF"_s << u"\U00010000"_s;
    QTest::newRow("two pairs by their trail") << u"\U0001F3B7"_s << u"\U0001F3B8"_s;
    QTest::newRow("two pairs by their lead") << u"\U0001F3FF"_s << u"\U0001F400"_s;
}

void TestTwText::code_point_order()
{
    QFETCH(QString, smaller);
    QFETCH(QString, larger);
    QVERIFY(tw_text::code_point_less(smaller, larger));
    QVERIFY(!tw_text::code_point_less(larger, smaller));
    QVERIFY(!tw_text::code_point_less(smaller, smaller));
    // The order of SQLite's BINARY collation: the UTF-8 bytes.
    QVERIFY(smaller.toUtf8() < larger.toUtf8());
}

void TestTwText::width_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");

    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("ASCII") << u"Beta"_s << qsizetype(4);
    QTest::newRow("U+1F3B7") << u"Gamma \U0001F3B7"_s << qsizetype(7);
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
    QCOMPARE(tw_text::code_point_count(right), std::max<qsizetype>(count, 10));
    QVERIFY(right.endsWith(text));
    QVERIFY(left.startsWith(text));
    QCOMPARE(right.size(), left.size());
    // A text as wide as the column, or wider, gets no blank.
    QCOMPARE(tw_text::right_justified(text, count), text);
    QCOMPARE(tw_text::left_justified(text, count - 1), text);
}

void TestTwText::fixed_decimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    // Exact binary ties round to the even digit, as printf does.
    QTest::newRow("0.125") << 0.125 << 2 << u"0.12"_s;
    QTest::newRow("0.375") << 0.375 << 2 << u"0.38"_s;
    QTest::newRow("0.625") << 0.625 << 2 << u"0.62"_s;
    QTest::newRow("-0.125") << -0.125 << 2 << u"-0.12"_s;
    // 2.675 is stored a little below, 1.005 a little below too.
    QTest::newRow("2.675") << 2.675 << 2 << u"2.67"_s;
    QTest::newRow("1.005") << 1.005 << 2 << u"1.00"_s;
    QTest::newRow("two thirds") << 2.0 / 3.0 << 2 << u"0.67"_s;
    QTest::newRow("whole") << 3.0 << 2 << u"3.00"_s;
    QTest::newRow("2.5 to none") << 2.5 << 0 << u"2"_s;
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
