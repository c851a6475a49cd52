// The process-wide store and its records.

#include "core/Store.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Tests Store together with the Value and DotDict types it hands out. Every Store object reaches
// the same process-wide members, so what one test sets is still there for the tests after it, and
// each test therefore uses member names of its own. A member that is a record is changed through
// the pointer that record() gives, which is how a write made after get() still lands in the store.
// The tests run from unset members through copying, nested mappings and order to truth and typed
// services.
class TestStore : public QObject {
    Q_OBJECT

private slots:
    void one_instance();
    void never_set_member_reads_as_empty_record();
    void field_of_never_set_member_lands_in_store();
    void mapping_is_copied_at_top_level();
    void nested_mapping_reachable_at_every_depth();
    void entry_access_converts_nothing();
    void driver_record_keeps_order();
    void resetting_keeps_place();
    void truth_data();
    void truth();
    void services_by_type();
};

void TestStore::one_instance()
{
    Store a;
    Store b;
    // b exists before this write, so reading the flag through b shows live sharing and not a copy
    // taken when b was made.
    a.set(u"flag_one"_s, true);
    QCOMPARE(b.get(u"flag_one"_s).data().toBool(), true);
}

void TestStore::never_set_member_reads_as_empty_record()
{
    Store s;
    const Value first = s.get(u"never_set"_s);
    QVERIFY(first.is_record());
    QVERIFY(!first.truth());
    // Compares the pointers: the second read must give the very record the first one gave, so the
    // empty record is kept in the store and not made anew for each read.
    QVERIFY(first.record() == s.get(u"never_set"_s).record());
    // An empty record equals no text or number.
    QVERIFY(!(first == Value(QString())));
    QVERIFY(!(first == Value(0)));
    // A chain of reads through it ends in empty records, not errors.
    const Value deep = first.record()->field(u"Platform"_s);
    QVERIFY(deep.is_record() && !deep.truth());
    // The chained read above left its mark: asking for Platform put an empty record under that
    // key. The name is right-aligned in 20 columns, here 11 blanks and 9 letters.
    QVERIFY(s.showItems().contains(u"           never_set : {'Platform': {}}"_s));
}

void TestStore::field_of_never_set_member_lands_in_store()
{
    Store s;
    // The Value from get() is a temporary, but the record behind it belongs to the store. With a
    // detached empty record the 5 would be lost.
    s.get(u"fresh"_s).record()->set_field(u"x"_s, 5);
    QCOMPARE(s.get(u"fresh"_s).record()->entry(u"x"_s).data().toInt(), 5);
    QVERIFY(s.get(u"fresh"_s).truth());
}

void TestStore::mapping_is_copied_at_top_level()
{
    Store s;
    QVariantMap map{{u"a"_s, 1}};
    s.set(u"copied"_s, map);
    map[u"a"_s] = 2;
    QCOMPARE(s.get(u"copied"_s).record()->field(u"a"_s).data().toInt(), 1);

    // A record handed in is copied at the top level too...
    auto rec = DotDict::make();
    rec->set_field(u"b"_s, 1);
    s.set(u"copied_rec"_s, Value(rec));
    rec->set_field(u"b"_s, 2);
    QCOMPARE(s.get(u"copied_rec"_s).record()->field(u"b"_s).data().toInt(), 1);
    // ...while a change made through the member's record is seen by later readers.
    s.get(u"copied_rec"_s).record()->set_field(u"b"_s, 3);
    QCOMPARE(s.get(u"copied_rec"_s).record()->field(u"b"_s).data().toInt(), 3);
}

void TestStore::nested_mapping_reachable_at_every_depth()
{
    Store s;
    const QVariantMap three{{u"c"_s, u"deep"_s}};
    const QVariantMap two{{u"b"_s, three}};
    s.set(u"nested"_s, QVariantMap{{u"a"_s, two}});
    // Only plain maps were put in; field() gives a record for each of them, so the walk can go on
    // through a and b down to the text at c.
    const Value a = s.get(u"nested"_s).record()->field(u"a"_s);
    QVERIFY(a.is_record());
    const Value b = a.record()->field(u"b"_s);
    QVERIFY(b.is_record());
    QCOMPARE(b.record()->field(u"c"_s).data().toString(), u"deep"_s);
}

void TestStore::entry_access_converts_nothing()
{
    auto rec = DotDict::make();
    rec->set_entry(u"m"_s, QVariantMap{{u"k"_s, u"v"_s}});
    QVERIFY(rec->entry(u"m"_s).is_plain_map());
    const Value as_field = rec->field(u"m"_s);
    QVERIFY(as_field.is_record());
    // The record now stands in its place.
    QVERIFY(rec->entry(u"m"_s).is_record());
    QVERIFY(rec->entry(u"m"_s).record() == as_field.record());
    // Lists are never entered: a mapping inside a list stays plain.
    rec->set_field(u"l"_s, QVariant(QVariantList{QVariantMap{{u"x"_s, 1}}}));
    QCOMPARE(rec->entry(u"l"_s).data().toList().first().typeId(), int(QMetaType::QVariantMap));
}

void TestStore::driver_record_keeps_order()
{
    Store s;
    // The pairs come as a list because a QVariantMap sorts its keys and would give fullword,
    // mysql, sqlite.
    s.set(u"driver"_s, Value(DotDict::from_pairs(
                           {{u"mysql"_s, false}, {u"sqlite"_s, true}, {u"fullword"_s, false}})));
    const DotDictPtr d = s.get(u"driver"_s).record();
    QCOMPARE(d->keys(), (QStringList{u"mysql"_s, u"sqlite"_s, u"fullword"_s}));
    QList<bool> flags;
    for (const Value &v : d->values())
        flags << v.data().toBool();
    QCOMPARE(flags, (QList<bool>{false, true, false}));
}

void TestStore::resetting_keeps_place()
{
    Store s;
    s.set(u"order_first"_s, 1);
    s.set(u"order_second"_s, 2);
    // Setting a name again replaces its value, now 3, but does not move it behind order_second.
    s.set(u"order_first"_s, 3);
    const QStringList lines = s.showItems();
    const auto pos = [&lines](const QString &name) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(name.rightJustified(20) % u" : "_s))
                return i;
        }
        return qsizetype(-1);
    };
    // Has to be checked on its own: a missing name gives -1, which would also pass the comparison
    // on the next line.
    QVERIFY(pos(u"order_first"_s) >= 0);
    QVERIFY(pos(u"order_first"_s) < pos(u"order_second"_s));
    QVERIFY(lines.contains(u"         order_first : 3"_s));
    // A name longer than the field is not cut.
    s.set(u"a_member_name_longer_than_twenty"_s, u"x"_s);
    QVERIFY(s.showItems().contains(u"a_member_name_longer_than_twenty : x"_s));
}

void TestStore::truth_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("truth");
    QTest::newRow("none") << Value() << false;
    QTest::newRow("empty text") << Value(QString()) << false;
    QTest::newRow("text") << Value(u"x"_s) << true;
    QTest::newRow("zero") << Value(0) << false;
    QTest::newRow("number") << Value(7) << true;
    QTest::newRow("false") << Value(false) << false;
    QTest::newRow("true") << Value(true) << true;
    QTest::newRow("empty list") << Value(QStringList()) << false;
    // A list counts by its length, so one empty text in it is enough for true, though an empty
    // text by itself is false.
    QTest::newRow("list") << Value(QStringList{u""_s}) << true;
    QTest::newRow("empty record") << Value(DotDict::make()) << false;
    QTest::newRow("record") << Value(DotDict::from_pairs({{u"a"_s, 1}})) << true;
}

void TestStore::truth()
{
    QFETCH(Value, value);
    QFETCH(bool, truth);
    QCOMPARE(value.truth(), truth);
}

void TestStore::services_by_type()
{
    struct Service {
        int n = 42;
    };
    // Static because the store is process-wide and still has this address after the function
    // returns.
    static Service service;
    Store s;
    // An unset service is a null pointer, unlike an unset member read with get(), so a caller has
    // to check it before use.
    QVERIFY(s.service<Service>(u"svc"_s) == nullptr);
    s.set_service(u"svc"_s, &service);
    QCOMPARE(Store().service<Service>(u"svc"_s)->n, 42);
    QVERIFY(s.get(u"svc"_s).truth());
}

QTEST_APPLESS_MAIN(TestStore)
#include "test_store.moc"
