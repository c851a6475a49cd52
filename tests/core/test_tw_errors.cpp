// The printers of failures: where the "ERROR: " prefix is added, and the entry
// guard's lines.

#include "core/tw_errors.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Thrower = std::function<void()>;

// The failure a thrower raises, kept alive for the printers.
std::exception_ptr raised(const Thrower &thrower)
{
    try {
        thrower();
    } catch (...) {
        // The pointer shares ownership of the exception, which therefore outlives this handler.
        return std::current_exception();
    }
    // Reached only when the thrower did not throw. printers() checks for this null first, because
    // rethrowing a null pointer is undefined behaviour.
    return nullptr;
}

// Rethrows the failure so that f sees it inside a handler and with its real type, which
// guard_lines() prints. The failure has to derive from std::exception; another type would pass
// through to the caller.
template <class F> auto with_failure(const std::exception_ptr &failure, F f)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return f(e);
    }
}

void throw_shown_as_error_line()
{
    throw TracedError(u"Broken gzip file 'a.gz': not a gzip stream"_s,
                      TracedError::Shown::AsErrorLine);
}

} // namespace

// QFETCH gets the column by its metatype. The macro has to stand at global scope, hence after the
// unnamed namespace is closed.
Q_DECLARE_METATYPE(Thrower)

class TestTwErrors : public QObject {
    Q_OBJECT

private slots:
    void printers_data();
    void printers();
    void guard_traces_only_traced_errors();
};

void TestTwErrors::printers_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("error_line");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("guard_head");

    // In all rows error_line adds the prefix, while printed_text adds it only for a failure marked
    // AsErrorLine, as here. The guard's heading repeats the printed text after "value: ".
    QTest::newRow("shown as an error line")
        << Thrower(throw_shown_as_error_line)
        << u"ERROR: Broken gzip file 'a.gz': not a gzip stream"_s
        << u"ERROR: Broken gzip file 'a.gz': not a gzip stream"_s
        << u"ERROR in main() type: TracedError, value: ERROR: Broken gzip file 'a.gz': not a "
           "gzip stream"_s;
    QTest::newRow("shown as it is")
        << Thrower([] { throw TracedError(u"Cannot enter the converter folder 'x'"_s); })
        << u"ERROR: Cannot enter the converter folder 'x'"_s
        << u"Cannot enter the converter folder 'x'"_s
        << u"ERROR in main() type: TracedError, value: Cannot enter the converter folder 'x'"_s;
    // An exception of another class is printed like a TracedError without the mark, and its type
    // is named with its namespace.
    QTest::newRow("not ours")
        << Thrower([] { throw std::runtime_error("the disk is on fire"); })
        << u"ERROR: the disk is on fire"_s << u"the disk is on fire"_s
        << u"ERROR in main() type: std::runtime_error, value: the disk is on fire"_s;
}

void TestTwErrors::printers()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, error_line);
    QFETCH(QString, printed);
    QFETCH(QString, guard_head);
    const std::exception_ptr failure = raised(thrower);
    QVERIFY(failure);
    QCOMPARE(with_failure(failure, tw_errors::error_line), error_line);
    QCOMPARE(with_failure(failure, tw_errors::printed_text), printed);
    // The message itself never carries the prefix that the printers add.
    QVERIFY(!with_failure(failure, [](const std::exception &e) {
                 return QString::fromUtf8(e.what());
             }).startsWith(u"ERROR"_s));
    const QStringList lines = with_failure(failure, tw_errors::guard_lines);
    QCOMPARE(lines.first(), guard_head);
    // value() gives an empty text for a missing line, so a list that is too short fails the
    // comparison and does not stop the program.
    QCOMPARE(lines.value(1), u"Traceback (innermost call first):"_s);
    // The last line names the type and gives the same text as the heading.
    QCOMPARE(lines.last(), guard_head.section(u"type: "_s, 1).replace(u", value: "_s, u": "_s));
}

void TestTwErrors::guard_traces_only_traced_errors()
{
    // The heading, the frames between the thrower and main, and the last line.
    const std::exception_ptr traced = raised(throw_shown_as_error_line);
    const QStringList traced_lines = with_failure(traced, tw_errors::guard_lines);
    // Heading, traceback title and last line make three, so more than 4 asks for at least two
    // lines of frames.
    QVERIFY2(traced_lines.size() > 4, qPrintable(traced_lines.join(u'\n')));

    const std::exception_ptr plain = raised([] { throw std::logic_error("no trace"); });
    // A std::logic_error carries no trace, which leaves just those three lines.
    QCOMPARE(with_failure(plain, tw_errors::guard_lines).size(), 3);
}

QTEST_APPLESS_MAIN(TestTwErrors)
#include "test_tw_errors.moc"
