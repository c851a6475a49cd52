// The readers of the builder's four text files, on files the test writes.

#include "index/build_tables/book_tables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace build_tables;

// Each reader gets its file once per line end, and the expected values are the same for the three
// rows.
class TestBookTables : public QObject {
    Q_OBJECT
private slots:
    void readers_take_every_line_end_data();
    void readers_take_every_line_end();
};

void TestBookTables::readers_take_every_line_end_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("lf") << QByteArray("\n");
    QTest::newRow("crlf") << QByteArray("\r\n");
    // A reader that split only at "\n" would see the whole file as one line in this row.
    QTest::newRow("cr only") << QByteArray("\r");
}

void TestBookTables::readers_take_every_line_end()
{
    QFETCH(QByteArray, end);
    QTemporaryDir dir;
    // The last line gets the line end too, so the text after it is empty.
    const auto write = [&](const char *name, const QList<QByteArray> &lines) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(lines.join(end) + end);
        return path;
    };

    const std::vector<CanonicalName> names = read_canonical_names(
        write("CanonicalNames.txt", {"# head", "1 | 3 | Alpha", "- | 1 | Beta"}));
    // Three lines give two names, since the "# head" line is skipped.
    QCOMPARE(names.size(), size_t(2));
    // A priority of "-" reads as "999".
    QCOMPARE(names[1].priority, u"999"_s);
    QCOMPARE(names[1].canonical, u"Beta"_s);

    // The run of two spaces in "My  Book" comes back as one, and the empty line gives no pair.
    const auto pairs =
        read_bar_pairs(write("Local2Canon.txt", {"My  Book | Alpha", "", "B | Beta"}), true);
    QCOMPARE(pairs, (std::vector<std::pair<QString, QString>>{{u"My Book"_s, u"Alpha"_s},
                                                              {u"B"_s, u"Beta"_s}}));

    // The trailing backslash continues the entry, so (10, 3) joins (1, 2) under "My Book" and "B"
    // is the second entry.
    const std::vector<SheetOffsets> offsets = read_sheet_offsets(
        write("Sheet-Offsets.txt", {"My Book | (1, 2) \\", "    (10, 3)", "B | (1, 0)"}));
    QCOMPARE(offsets.size(), size_t(2));
    QCOMPARE(offsets[0].pairs, (std::vector<std::pair<int, int>>{{1, 2}, {10, 3}}));
    QCOMPARE(offsets[1].local, u"B"_s);
}

QTEST_APPLESS_MAIN(TestBookTables)
#include "test_book_tables.moc"
