// The closing line of a conversion run as the run writes it and the start-up reads
// it back from the run's output.

#include "core/tw_conversion.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTwConversion : public QObject {
    Q_OBJECT

private slots:
    void failed_sources_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("failed");

        const QString line = tw_conversion::failed_sources_line({u"Velk"_s, u"User"_s}, 9);
        QTest::newRow("every converter succeeded")
            << u"Processing: Velk\nIncluded books: \n   Midnight Ferry\n\n"_s << QStringList();
        QTest::newRow("one source")
            << u"Processing: Velk\nERROR: Raw index file 'x' holds a NUL byte\n\n"_s %
                   tw_conversion::failed_sources_line({u"Velk"_s}, 9) % u'\n'
            << QStringList{u"Velk"_s};
        QTest::newRow("two sources, no final line end")
            << u"Processing: User\n\n"_s % line << QStringList{u"Velk"_s, u"User"_s};
        // A window that showed two runs: the later one counts.
        QTest::newRow("the last of two runs")
            << tw_conversion::failed_sources_line({u"Orvalle"_s}, 9) % u"\n...\n"_s % line % u'\n'
            << QStringList{u"Velk"_s, u"User"_s};
        // Only a line of its own is the run's close, not a converter quoting it.
        QTest::newRow("quoted inside a line") << u"note: "_s % line % u'\n' << QStringList();
    }
    void failed_sources()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, failed);
        QCOMPARE(tw_conversion::failed_sources(output), failed);
    }
};

QTEST_APPLESS_MAIN(TestTwConversion)
#include "test_tw_conversion.moc"
