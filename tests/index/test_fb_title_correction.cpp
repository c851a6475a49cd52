/*
 * Table-driven checks of the title clean-up used for index entries: leading numbers, trailing
 * counters and keys, displaced articles, letter case and accents. Each test is a pair of slots,
 * where the data slot fills a table and the other runs once per row of it. The largest table
 * drives the whole chain through do_correction, so its rows also pin the order of the rules. The
 * two smaller tables test title casing and transliteration alone, which shows which stage is at
 * fault when a full-chain row fails.
 */
#include "index/fb_title_correction.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test pairs the slots by name: normalises_data() runs before normalises(), so a renamed slot
// needs its partner renamed too.
class TestFbTitleCorrection : public QObject {
    Q_OBJECT
private slots:
    void normalises_data();
    void normalises();
    void titlecase_data();
    void titlecase();
    void to_ascii_data();
    void to_ascii();
};

void TestFbTitleCorrection::normalises_data()
{
    // Values are streamed into a row in the order of these columns, and QFETCH looks them up by
    // name and type.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("has_value");

    // The title doubles as the row name, passed through "%s" so that a percent sign in it is not
    // read as a format.
    const auto row = [](const QString &title, const QString &expected) {
        QTest::addRow("%s", qPrintable(title)) << title << expected << true;
    };
    // The rules, one after another.
    row(u"12 Blue Moon"_s, u"Blue Moon"_s);
    row(u"12 - Blue Moon"_s, u"Blue Moon"_s);
    row(u"12- Blue Moon"_s, u"Blue Moon"_s);
    // Without a blank after the hyphen the number belongs to the title.
    row(u"12-Blue Moon"_s, u"12-Blue Moon"_s);
    row(u"1: 12 - Blue Moon"_s, u"Blue Moon"_s);
    row(u"12: Blue Moon"_s, u"Blue Moon"_s);
    row(u"3A - Blue Moon"_s, u"Blue Moon"_s);
    // Only one bare number is dropped, so the 2 survives.
    row(u"1 2 Blue Moon"_s, u"2 Blue Moon"_s);
    row(u"2 Bass Hit"_s, u"Bass Hit"_s);
    row(u"Blue Moon (2)"_s, u"Blue Moon"_s);
    // The counter needs a blank before its bracket, unlike the bracketed article in "Certain
    // Smile(A)" below.
    row(u"Blue Moon(2)"_s, u"Blue Moon(2)"_s);
    row(u"Blue Moon (1) (2)"_s, u"Blue Moon (1)"_s);
    row(u"Blue Moon [Bass]"_s, u"Blue Moon"_s);
    row(u"Blue Moon [C]"_s, u"Blue Moon [C]"_s);
    row(u"Blue Moon (Bb)*"_s, u"Blue Moon"_s);
    row(u"Blue Moon (Bb) (F)"_s, u"Blue Moon (Bb)"_s);
    // The counter rule has already run when the key goes, so the (2) then left at the end stays.
    row(u"Blue Moon (2) (Bb)"_s, u"Blue Moon (2)"_s);
    row(u"Certain Smile (A)"_s, u"A Certain Smile"_s);
    row(u"Certain Smile(A)"_s, u"A Certain Smile"_s);
    row(u"Certain Smile, (A)"_s, u"A Certain Smile"_s);
    row(u"Certain Smile, A"_s, u"A Certain Smile"_s);
    row(u"Certain Smile an"_s, u"An Certain Smile"_s);
    // No blank, comma or bracket sets the A apart, so it is no article and title case merely
    // lowers it.
    row(u"Certain SmileA"_s, u"Certain Smilea"_s);
    row(u"Sonata In A"_s, u"A Sonata In"_s);
    row(u"Man I Love (The)"_s, u"The Man I Love"_s);
    row(u"Man I Love, The"_s, u"The Man I Love"_s);
    row(u"Man I Love the"_s, u"The Man I Love"_s);
    row(u"Bathe"_s, u"Bathe"_s);
    // Each rule works on what the rules before it left, so one title may need several.
    row(u"12 Blue Moon (2)"_s, u"Blue Moon"_s);
    row(u"12: Blue Moon [Bass]"_s, u"Blue Moon"_s);
    row(u"3A - Man I Love (The)"_s, u"The Man I Love"_s);
    row(u"12 - Certain Smile (Bb), A"_s, u"A Certain Smile (Bb)"_s); // the key rule came first
    // The counter goes first, which brings (The) to the end where the article rule finds it.
    row(u"7 Man I Love (The) (2)"_s, u"The Man I Love"_s);
    // Prefix exceptions and exact pairs, which skip everything after them.
    row(u"34 skidoo"_s, u"34 skidoo"_s);
    row(u"34 Skidoo"_s, u"Skidoo"_s);
    row(u"500 Miles High (1)"_s, u"500 Miles High"_s);
    // The prefix exception returns the title whole; the ordinary rules would take both the 500 and
    // the (3).
    row(u"500 Miles High (3)"_s, u"500 Miles High (3)"_s);
    row(u"7285 Blues"_s, u"7285 Blues"_s);
    row(u"1919Rag3"_s, u"1919Rag3"_s);
    row(u"1919Rag1"_s, u"1919 Rag"_s);
    row(u"219Blues"_s, u"2:19 Blues"_s);
    row(u"0 Bebado E a Equilibrista"_s, u"O Bebado E A Equilibrista"_s);
    row(u"No.251"_s, u"No. 251"_s);
    row(u"728 [Eb]"_s, u"728"_s);
    row(u"no.251"_s, u"No.251"_s);      // exact pairs are case-sensitive
    row(u"  No.251  "_s, u"No. 251"_s); // trimmed before the table sees it
    row(u"  12 Blue Moon "_s, u"Blue Moon"_s);
    row(u"500 Miles High — Café"_s, u"500 Miles High — Café"_s); // prefix keeps accents
    row(u"_TitleFirst über"_s, u"_TitleFirst über"_s);
    row(u"77 Sunset Strip"_s, u"77 Sunset Strip"_s);
    // Title case.
    row(u"52nd Street Theme"_s, u"52Nd Street Theme"_s);
    row(u"BeBop Tune"_s, u"Bebop Tune"_s);
    row(u"DON'T BLAME ME"_s, u"Don't Blame Me"_s);
    // Title case takes "rock'n" as one word, and "roll" after the second apostrophe starts
    // another.
    row(u"rock'n'roll"_s, u"Rock'n'Roll"_s);
    // Transliteration after the rules, then title case.
    row(u"Garota de Ipanema"_s, u"Garota De Ipanema"_s);
    row(u"ÉTÉ À PARIS"_s, u"Ete A Paris"_s);
    row(u"Straße Der Lieder"_s, u"Strasse Der Lieder"_s);
    row(u"Ångström, The"_s, u"The Angstrom"_s);
    // Digits and blanks of other scripts count for the rules, which run before
    // the transliteration.
    row(u"١٢ Blue Moon"_s, u"Blue Moon"_s);
    row(u"१२: Blue Moon"_s, u"Blue Moon"_s);
    row(u"Blue Moon\u3000(2)"_s, u"Blue Moon"_s);
    row(u"Blue Moon (٣)"_s, u"Blue Moon"_s);
    // Nothing left.
    QTest::addRow("empty") << QString() << QString() << false;
    // Trimming leaves nothing, and the result is then an empty optional, not an empty string.
    QTest::addRow("blanks") << u"   \t "_s << QString() << false;
}

void TestFbTitleCorrection::normalises()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QFETCH(bool, has_value);
    const std::optional<QString> got = fb_title_correction::do_correction(title);
    QCOMPARE(got.has_value(), has_value);
    // A failed QCOMPARE leaves the function, so the optional is known to hold a value when it is
    // dereferenced here.
    if (has_value)
        QCOMPARE(*got, expected);
}

void TestFbTitleCorrection::titlecase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("words") << u"hELLO wORLD"_s << u"Hello World"_s;
    // A word takes in one apostrophe with the letters after it: "o'neil" is the first word, "s'x"
    // the second.
    QTest::newRow("apostrophe once") << u"o'neil's'x"_s << u"O'neil'S'x"_s;
    QTest::newRow("dangling apostrophe") << u"rock' roll'"_s << u"Rock' Roll'"_s;
    // The accented letter belongs to no word here, so the C after it begins one.
    QTest::newRow("non-ascii untouched") << u"éCOLE"_s << u"éCole"_s;
    QTest::newRow("digits split words") << u"a1b2cD"_s << u"A1B2Cd"_s;
}

void TestFbTitleCorrection::titlecase()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(fb_title_correction::titlecase(text), expected);
}

void TestFbTitleCorrection::to_ascii_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii unchanged") << u"Plain: a/b c"_s << u"Plain: a/b c"_s;
    QTest::newRow("accents") << u"Café Crème"_s << u"Cafe Creme"_s;
    QTest::newRow("several letters") << u"Æsop"_s << u"AEsop"_s;
    QTest::newRow("cyrillic") << u"Москва"_s << u"Moskva"_s;
    // This character takes two UTF-16 units in a QString, and both must go.
    QTest::newRow("beyond the BMP removed") << u"a\U0001F3B7b"_s << u"ab"_s;
}

void TestFbTitleCorrection::to_ascii()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(fb_title_correction::to_ascii(text), expected);
}

QTEST_APPLESS_MAIN(TestFbTitleCorrection)
#include "test_fb_title_correction.moc"
