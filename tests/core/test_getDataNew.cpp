// The row record of a clicked table row.

#include "core/getDataNew.h"
#include "core/tw_errors.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks how getDataNew turns column labels and cells into named fields, and how a field without a
// value differs from one that does not exist.
class TestGetDataNew : public QObject {
    Q_OBJECT

private slots:
    // A field name is the label up to its first space, in lower case: "Canonical Book Name" gives
    // "canonical", while "YT_ID" has no space and gives "yt_id".
    void field_names_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::newRow("words") << u"Canonical Book Name"_s << u"canonical"_s;
        QTest::newRow("two words") << u"YouTube Title"_s << u"youtube"_s;
        QTest::newRow("underscore") << u"YT_ID"_s << u"yt_id"_s;
        QTest::newRow("one word") << u"Page"_s << u"page"_s;
    }

    void field_names()
    {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QCOMPARE(getDataNew::field_name(label), name);
    }

    void from_row()
    {
        // "Title" twice: one field in the first place, with the later column's text;
        // a cell outside the table gives no value.
        const getDataNewPtr record =
            getDataNew::from_row({u"Title"_s, u"Composer"_s, u"Title Again"_s, u"File"_s},
                                 {u"One"_s, QString(), u"Two"_s});
        QCOMPARE(record->field_names(), (QStringList{u"title"_s, u"composer"_s, u"file"_s}));
        QCOMPARE(record->text(u"title"_s), u"Two"_s);
        QCOMPARE(record->text(u"composer"_s), QString());
        // "File" is the fourth label but there are only three cells, so the field exists with an
        // invalid value. Asking for "page", which has no column, throws instead.
        QVERIFY(!record->field(u"file"_s).isValid());
        QVERIFY(!record->has_field(u"page"_s));
        QVERIFY_THROWS_EXCEPTION(TracedError, record->field(u"page"_s));
    }

    void from_pairs()
    {
        const getDataNewPtr record =
            getDataNew::from_pairs({{u"zeta"_s, u"z"_s}, {u"alpha"_s, u"a"_s}});
        // The fields keep the order of the pairs; sorting would put "alpha" first.
        QCOMPARE(record->field_names(), (QStringList{u"zeta"_s, u"alpha"_s}));
        QCOMPARE(record->text(u"alpha"_s), u"a"_s);
    }
};

QTEST_APPLESS_MAIN(TestGetDataNew)
#include "test_getDataNew.moc"
