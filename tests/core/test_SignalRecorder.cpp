// Recording bus emissions to a file and replaying them with their timing.

#include "core/SignalManager.h"
#include "core/SignalRecorder.h"
#include "core/getDataNew.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"

#include <QBuffer>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using tw_test::write_bytes;

namespace {

// A clock that gives the listed times, one per reading.
SigMan::Clock fixed_clock(QList<double> times)
{
    // The list sits behind a shared pointer so that copies of the clock function use up one common
    // list, and so that the lambda can shorten it without being mutable.
    auto remaining = std::make_shared<QList<double>>(std::move(times));
    return [remaining] {
        // The last time is never removed, so further readings repeat it. The list must hold at
        // least one time, since first() needs an element.
        if (remaining->size() > 1)
            return remaining->takeFirst();
        return remaining->first();
    };
}

// Writes the type along with the value, so a replay that turned an integer into text would be
// noticed: 5 gives "int:5" and "5" gives "QString:5". Lists and maps are described through
// recursion.
QString describe(const QVariant &v)
{
    // Shows content and read position, as in "stream:%PDF-1.4 abc@0", because a replayed stream
    // has to start at its beginning.
    if (v.metaType() == QMetaType::fromType<ByteStreamPtr>()) {
        const ByteStreamPtr stream = v.value<ByteStreamPtr>();
        const auto *buffer = qobject_cast<QBuffer *>(stream.get());
        return u"stream:"_s % QString::fromLatin1(buffer ? buffer->data() : QByteArray()) % u"@"_s %
               QString::number(stream->pos());
    }
    // Fields are listed in the order items() gives them, so the expected text also fixes the order
    // of the columns.
    if (v.metaType() == QMetaType::fromType<getDataNewPtr>()) {
        QStringList fields;
        for (const auto &[name, value] : v.value<getDataNewPtr>()->items())
            fields << name % u"="_s % value.toString();
        return u"row:"_s % fields.join(u","_s);
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList items;
        for (const QVariant &item : v.toList())
            items << describe(item);
        return u"["_s % items.join(u","_s) % u"]"_s;
    }
    // QVariantMap iterates sorted by key, which keeps the text the same from run to run.
    if (v.typeId() == QMetaType::QVariantMap) {
        QStringList items;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            items << it.key() % u"="_s % describe(it.value());
        return u"{"_s % items.join(u","_s) % u"}"_s;
    }
    // Has to come before the last line, which would ask an invalid variant for the name of a type
    // it does not have.
    if (!v.isValid())
        return u"none"_s;
    return QString::fromUtf8(v.metaType().name()) % u":"_s % v.toString();
}

// The signals of a small application, with slots that log what they receive.
void build_bus(SigMan &bus, QStringList &log)
{
    // The slots keep references to the log, and one to the bus as well, so both must stay in place
    // while signals are emitted.
    bus.register_signal(u"sig_text"_s, PayloadKinds{PayloadKind::Text});
    bus.register_signal(u"sig_outer"_s, PayloadKinds{PayloadKind::Integer});
    bus.register_signal(u"sig_inner"_s, PayloadKinds{PayloadKind::Text});
    bus.register_signal(u"sig_pdf"_s, PayloadKinds{PayloadKind::Object});
    bus.register_signal(u"sig_row"_s, PayloadKinds{PayloadKind::Object});
    bus.register_signal(u"sig_misc"_s, PayloadKinds{PayloadKind::Object});
    bus.register_signal(u"sig_ping"_s, PayloadKinds{});
    bus.register_signal(u"sig_fail"_s, PayloadKinds{});
    // Makes a one-parameter slot that logs its name and the described value. With no argument,
    // value(0) gives an invalid variant, which is logged as "none".
    const auto logger = [&log](const QString &name) {
        return BusSlot::of(name, {u"value"_s}, [&log, name](const QVariantList &args) {
            log << name % u" "_s % describe(args.value(0));
        });
    };
    bus.register_slot(u"slot_text"_s, logger(u"text"_s));
    bus.register_slot(u"slot_inner"_s, logger(u"inner"_s));
    bus.register_slot(u"slot_pdf"_s, logger(u"pdf"_s));
    bus.register_slot(u"slot_row"_s, logger(u"row"_s));
    bus.register_slot(u"slot_misc"_s, logger(u"misc"_s));
    bus.register_slot(u"slot_ping"_s, BusSlot::of(u"ping"_s, [&log] { log << u"ping"_s; }));
    // Emits sig_inner itself. In a replay this happens live, in addition to the sig_inner record
    // in the file, so "inner" is logged twice.
    bus.register_slot(u"slot_outer"_s,
                      BusSlot::of(u"outer"_s, {u"n"_s}, [&bus, &log](const QVariantList &args) {
                          log << u"outer "_s % describe(args.value(0));
                          bus.emit_signal(u"sig_inner"_s, {u"in"_s});
                      }));
    // The one slot that throws; it serves the failed emission while recording and the failing
    // record during replay.
    bus.register_slot(u"slot_fail"_s,
                      BusSlot::of(u"fail"_s, [] { throw std::runtime_error("slot failed"); }));
    bus.connect(u"sig_text"_s, u"slot_text"_s);
    bus.connect(u"sig_outer"_s, u"slot_outer"_s);
    bus.connect(u"sig_inner"_s, u"slot_inner"_s);
    bus.connect(u"sig_pdf"_s, u"slot_pdf"_s);
    bus.connect(u"sig_row"_s, u"slot_row"_s);
    bus.connect(u"sig_misc"_s, u"slot_misc"_s);
    bus.connect(u"sig_ping"_s, u"slot_ping"_s);
    bus.connect(u"sig_fail"_s, u"slot_fail"_s);
}

// Takes off the one empty piece that a final line break leaves, so any further empty line would
// still be seen. An unreadable file gives a marker line that no expected list contains.
QStringList file_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {u"<cannot open>"_s};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Failures handed to the error hook, by message.
struct Reported {
    QStringList messages;
    // The hook writes to this object through a pointer, so the object must outlive the bus's use
    // of it and must not be moved.
    SigMan::ErrorHook hook()
    {
        return [this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                messages << QString::fromUtf8(e.what());
            }
        };
    }
};

// The bus of the small application for a playback: the slots' log, the trace lines
// it prints and the errors it hands to its hook.
struct PlaybackBus {
    // The tests unpack this struct with a structured binding, which goes by position: the order of
    // the four members has to match the names bus, log, printed, reported.
    SigMan bus;
    QStringList log;
    QStringList printed;
    Reported reported;
    PlaybackBus()
    {
        build_bus(bus, log);
        // The playback prints its trace through this output although set_verbose() is never
        // called.
        bus.set_output([this](const QString &line) { printed << line; });
        bus.set_error_hook(reported.hook());
    }
    // Slots, output and hook point at members of this very object, so a copy would go on writing
    // into the first one.
    PlaybackBus(const PlaybackBus &) = delete;
    PlaybackBus &operator=(const PlaybackBus &) = delete;
};

// Each delta is the time since the record before: 1000.125 - 1000.05 gives 0.075, with the odd
// digits of binary fractions. The files are compared as text, so spacing, member order and escapes
// count too. Characters above ASCII are escaped, the note beyond 16 bits as a pair.
const QStringList recorded_lines = {
    u"{\"delta\": 0.049999999999954525, \"signal_name\": \"sig_text\", \"args\": [\"h\\u00e9llo \\u266a \\ud83c\\udfb5 \\\"q\\\"\"], \"kwargs\": {}, \"timestamp\": 1000.05}"_s,
    u"{\"delta\": 0.07500000000004547, \"signal_name\": \"sig_inner\", \"args\": [\"in\"], \"kwargs\": {}, \"timestamp\": 1000.125}"_s,
    u"{\"delta\": 0.012500000000045475, \"signal_name\": \"sig_outer\", \"args\": [5], \"kwargs\": {}, \"timestamp\": 1000.1375}"_s,
    u"{\"delta\": 0.16249999999990905, \"signal_name\": \"sig_pdf\", \"args\": [{\"__bytesio__\": true, \"base64\": \"JVBERi0xLjQgYWJj\"}], \"kwargs\": {}, \"timestamp\": 1000.3}"_s,
    u"{\"delta\": 0.006250000000022737, \"signal_name\": \"sig_row\", \"args\": [{\"__getdatanew__\": true, \"attributes\": {\"title\": \"Second\", \"canonical\": \"Book\", \"page\": \"12\"}}], \"kwargs\": {}, \"timestamp\": 1000.30625}"_s,
    u"{\"delta\": 0.1037499999999909, \"signal_name\": \"sig_misc\", \"args\": [[2.5, true, null, \"a\\ufffdb\", \"QPoint(3, 4)\", {\"k\": \"v\"}]], \"kwargs\": {}, \"timestamp\": 1000.41}"_s,
};

} // namespace

// The tests share the temporary folder and nothing else. Those that need record.jsonl write it
// anew themselves, so they can be run singly and in any order.
class TestSignalRecorder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Records the emissions of one interaction into record.jsonl.
    void record_interaction()
    {
        SigMan bus;
        QStringList log;
        build_bus(bus, log);
        // Installed before recording starts, so that the first delta is measured from 1000.0. The
        // next six values are the times of the six recorded emissions; 1001.0 belongs to no
        // record.
        bus.set_clock(fixed_clock(
            {1000.0, 1000.05, 1000.125, 1000.1375, 1000.3, 1000.30625, 1000.41, 1001.0}));
        QVERIFY(bus.set_record(path(u"record.jsonl"_s)));

        // Picked for the escapes: an accented letter, a symbol, a character that needs a surrogate
        // pair, and quotes.
        bus.emit_signal(u"sig_text"_s, {u"h\u00e9llo \u266a \U0001F3B5 \"q\""_s});
        // One call, two records: the slot's sig_inner is finished and written first, at 1000.125,
        // and sig_outer follows at 1000.1375.
        bus.emit_signal(u"sig_outer"_s, {5});
        auto pdf = std::make_shared<QBuffer>();
        pdf->setData("%PDF-1.4 abc");
        pdf->open(QIODevice::ReadOnly);
        // Moves the stream off its start. The record must still hold all the bytes, and the
        // position must be 4 again after the emission, as if nobody had read it.
        pdf->seek(4);
        bus.emit_signal(u"sig_pdf"_s, {QVariant::fromValue(ByteStreamPtr(pdf))});
        QCOMPARE(pdf->pos(), 4);
        // The title column occurs twice: the later value "Second" wins but keeps the first place.
        // In the record "Canonical Book Name" becomes "canonical".
        bus.emit_signal(u"sig_row"_s,
                        {QVariant::fromValue(getDataNew::from_row(
                            {u"Title"_s, u"Canonical Book Name"_s, u"Page"_s, u"Title"_s},
                            {u"First"_s, u"Book"_s, u"12"_s, u"Second"_s}))});
        // The outer QVariant makes the list one argument and not the argument list itself. The
        // byte 0xff is not valid UTF-8 and is recorded as U+FFFD, and the point is recorded as
        // text. The byte literal is split because "b" would otherwise be read as a further hex
        // digit.
        bus.emit_signal(u"sig_misc"_s,
                        {QVariant(QVariantList{2.5, true, QVariant(),
                                               QByteArray("a\xff"
                                                          "b"),
                                               QPoint(3, 4), QVariantMap{{u"k"_s, u"v"_s}}})});
        // A failed emission writes nothing.
        QVERIFY_THROWS_EXCEPTION(BusError, bus.emit_signal(u"sig_fail"_s));
    }

private slots:
    // Stops the whole run at once if the folder could not be made, since the other tests put their
    // files there.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void record_file_lines()
    {
        record_interaction();
        // Inner emissions come before the emission whose slot made them.
        QCOMPARE(file_lines(path(u"record.jsonl"_s)), recorded_lines);
        QFile file(path(u"record.jsonl"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The cast matters where char is signed: a byte such as 0xc3 would be negative there and
        // pass the comparison.
        QVERIFY(std::all_of(bytes.begin(), bytes.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    }

    // Replays a fresh recording while recording the replay, then compares what the slots got, what
    // was printed and what the second file holds.
    void replay_with_delays_and_trace()
    {
        record_interaction();
        PlaybackBus playback;
        auto &[bus, log, printed, reported] = playback;
        // Recording during playback: the replayed emissions are recorded again.
        bus.set_clock(fixed_clock({2000.0, 2000.5}));
        // Recording has to be on before the playback starts, or the first replayed emissions could
        // be missing from the copy.
        QVERIFY(bus.set_record(path(u"again.jsonl"_s)));

        bus.do_playback(path(u"record.jsonl"_s));
        // Each record waits for its timer: nothing is replayed yet, and the first
        // trace line is out before its delay.
        QVERIFY(log.isEmpty());
        // Two lines for the first record: one with its name, type, counts and delay, and one with
        // its value.
        QCOMPARE(printed.size(), 2);
        QVERIFY(bus.playback_running());

        // "inner" stands twice: once from its own record and once from the live slot of sig_outer.
        // The stream starts at 0 although it was recorded at 4, and the point comes back as a
        // QString, since text is all that was recorded.
        const QStringList expected_log = {
            u"text QString:h\u00e9llo \u266a \U0001F3B5 \"q\""_s,
            u"inner QString:in"_s,
            u"outer int:5"_s,
            u"inner QString:in"_s,
            u"pdf stream:%PDF-1.4 abc@0"_s,
            u"row row:title=Second,canonical=Book,page=12"_s,
            u"misc [double:2.5,bool:true,none,QString:a\ufffdb,QString:QPoint(3, 4),{k=QString:v}]"_s,
        };
        // The wait runs the event loop that the timers need. The deltas add up to about 0.41
        // seconds, so the limit of 10 seconds leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(log, expected_log, 10000);
        // Waited for separately, because the log may be complete a moment before the playback
        // counts as ended.
        QTRY_VERIFY(!bus.playback_running());
        QCOMPARE(reported.messages, QStringList());

        // Delays are cut to whole milliseconds and not rounded: 0.04999... prints 49, 0.1625
        // prints 162 and 0.10375 prints 103. The stream has no value line, and the row shows its
        // last field, 12.
        const QStringList expected_trace = {
            u"                           sig_text: str                    1,       dict   0,     49 ms"_s,
            u"                                     h\u00e9llo \u266a \U0001F3B5 \"q\""_s,
            u"                          sig_inner: str                    1,       dict   0,     75 ms"_s,
            u"                                     in"_s,
            u"                          sig_outer: int                    1,       dict   0,     12 ms"_s,
            u"                                     5"_s,
            u"                            sig_pdf: BytesIO                1,       dict   0,    162 ms"_s,
            u"                            sig_row: getDataNew             1,       dict   0,      6 ms"_s,
            u"                                     12"_s,
            u"                           sig_misc: str                    1,       dict   0,    103 ms"_s,
            u"                                     v"_s,
        };
        QCOMPARE(printed, expected_trace);

        // The copy holds every replayed emission and the live one that the replayed
        // outer slot made, each with the same arguments.
        const QStringList again = file_lines(path(u"again.jsonl"_s));
        QStringList names;
        for (const QString &line : again) {
            // The ordered JSON type keeps members as they stand in the file, so the text made from
            // the arguments can be compared directly. Times are left out of this comparison.
            const auto record = nlohmann::ordered_json::parse(line.toStdString());
            names << QString::fromStdString(record["signal_name"].get<std::string>()) % u" "_s %
                         QString::fromStdString(signal_recorder::json_text(record["args"]));
        }
        // Seven records from a file of six. Both sig_inner lines stand before sig_outer: the first
        // was replayed, the second was made by the slot while sig_outer was still being delivered.
        QCOMPARE(names,
                 (QStringList{
                     u"sig_text [\"h\\u00e9llo \\u266a \\ud83c\\udfb5 \\\"q\\\"\"]"_s,
                     u"sig_inner [\"in\"]"_s,
                     u"sig_inner [\"in\"]"_s,
                     u"sig_outer [5]"_s,
                     u"sig_pdf [{\"__bytesio__\": true, \"base64\": \"JVBERi0xLjQgYWJj\"}]"_s,
                     u"sig_row [{\"__getdatanew__\": true, \"attributes\": {\"title\": "
                     u"\"Second\", \"canonical\": \"Book\", \"page\": \"12\"}}]"_s,
                     u"sig_misc [[2.5, true, null, \"a\\ufffdb\", \"QPoint(3, 4)\", "
                     u"{\"k\": \"v\"}]]"_s,
                 }));
    }

    // Faults that are found by reading the file before anything runs. Where a good record comes
    // first, it must not be replayed either.
    void playback_refused_before_replay_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QByteArray good =
            R"({"delta": 0.0, "signal_name": "sig_text", "args": ["a"], "kwargs": {}})";
        QTest::newRow("empty line among records")
            << QByteArray(good + "\n\n" + good + "\n") << u"line 2: not a valid JSON record"_s;
        QTest::newRow("broken JSON")
            << QByteArray(good + "\n{\"delta\": 0.1,\n") << u"line 2: not a valid JSON record"_s;
        QTest::newRow("not an object") << QByteArray(good + "\r\n" + good + "\r\n[1, 2]\r\n")
                                       << u"line 3: not a JSON object"_s;
        // Arguments are checked against the payload kinds the signal was registered with; the
        // message quotes them and names those kinds.
        QTest::newRow("text for an integer")
            << QByteArray(good + "\n" +
                          R"({"delta": 0.1, "signal_name": "sig_outer", "args": ["five"]})")
            << u"line 2: the arguments [\"five\"] do not fit signal 'sig_outer' (integer)"_s;
        QTest::newRow("integer for a text")
            << QByteArray(R"({"delta": 0.1, "signal_name": "sig_text", "args": [5]})")
            << u"line 1: the arguments [5] do not fit signal 'sig_text' (text)"_s;
        // A record without "args" counts as one with an empty list, which does not fit a signal
        // that carries a text.
        QTest::newRow("argument missing")
            << QByteArray(R"({"delta": 0.1, "signal_name": "sig_text"})")
            << u"line 1: the arguments [] do not fit signal 'sig_text' (text)"_s;
        // A delta of the wrong type is refused at once, whereas a record with no delta at all
        // stops the replay when its turn comes.
        QTest::newRow("delta not a number")
            << QByteArray(R"({"delta": "soon", "signal_name": "sig_ping"})")
            << u"line 1: 'delta' is not a number"_s;
    }

    void playback_refused_before_replay()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString file = path(u"refused.jsonl"_s);
        write_bytes(file, content);
        PlaybackBus playback;
        auto &[bus, log, printed, reported] = playback;
        bus.do_playback(file);
        QCOMPARE(reported.messages.size(), 1);
        // Compared from the start, with the file and line; further detail may follow the message.
        QVERIFY2(
            reported.messages[0].startsWith(u"ERROR, playback file '"_s % file % u"' "_s % message),
            qPrintable(reported.messages[0]));
        // Not running, no trace line and no slot call: together they show that the refusal came
        // before the first record was touched.
        QVERIFY(!bus.playback_running());
        QVERIFY(printed.isEmpty());
        QVERIFY(log.isEmpty());

        // Without a hook the caller gets the failure.
        SigMan plain;
        QStringList plain_log;
        build_bus(plain, plain_log);
        QVERIFY_THROWS_EXCEPTION(BusError, plain.do_playback(file));
    }

    // The bus has no signals, which is enough here because opening the file fails before a record
    // is read.
    void missing_playback_file()
    {
        SigMan bus;
        Reported reported;
        bus.set_error_hook(reported.hook());
        bus.do_playback(path(u"nothing-here.jsonl"_s));
        QCOMPARE(reported.messages.size(), 1);
        QVERIFY(reported.messages[0].startsWith(u"ERROR, open playback file '"_s %
                                                path(u"nothing-here.jsonl"_s) % u"' failed"_s));
    }

    // Faults that come to light at the record itself. The good record before it is replayed, the
    // one after it is not.
    void replay_stops_at_failure_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QByteArray first =
            R"({"delta": 0.001, "signal_name": "sig_text", "args": ["first"], "kwargs": {}})";
        // Would add "ping" to the log if the replay went on after the failure.
        const QByteArray last = R"({"delta": 0.0, "signal_name": "sig_ping"})";
        QTest::newRow("no delta") << QByteArray(first + "\n{\"signal_name\": \"sig_ping\"}\n" +
                                                last)
                                  << u"line 2: the record has no 'delta'"_s;
        QTest::newRow("no signal name") << QByteArray(first + "\n{\"delta\": 0.0}\n" + last)
                                        << u"line 2: the record has no 'signal_name'"_s;
        // An unknown signal passes the check made before the replay and fails in the emission,
        // with the same text as a direct emit_signal().
        QTest::newRow("not registered in this run")
            << QByteArray(first + "\n{\"delta\": 0.0, \"signal_name\": \"sig_gone\"}\n" + last)
            << u"ERROR: At emit(): Signal 'sig_gone' not registered in SigMan."_s;
        QTest::newRow("failing slot")
            << QByteArray(first + "\n{\"delta\": 0.0, \"signal_name\": \"sig_fail\"}\n" + last)
            << u"ERROR: emit() failed, type: std::runtime_error, value: slot failed"_s;
    }

    void replay_stops_at_failure()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString file = path(u"stops.jsonl"_s);
        write_bytes(file, content);
        PlaybackBus playback;
        auto &[bus, log, printed, reported] = playback;
        bus.do_playback(file);
        QTRY_VERIFY(!bus.playback_running());
        // One entry from the first record and no "ping" from the last.
        QCOMPARE(log, QStringList{u"text QString:first"_s});
        QCOMPARE(reported.messages.size(), 1);
        // Compared from the end, so that a text in front of the message, such as the file's name,
        // does not matter.
        QVERIFY2(reported.messages[0].endsWith(message), qPrintable(reported.messages[0]));
    }

    void edge_records()
    {
        // An empty file replays nothing and prints nothing.
        const QString empty = path(u"empty.jsonl"_s);
        write_bytes(empty, QByteArray());
        SigMan bus;
        QStringList log;
        build_bus(bus, log);
        QStringList printed;
        bus.set_output([&printed](const QString &line) { printed << line; });
        bus.do_playback(empty);
        // Holds directly after the call, without the event loop: with no records there is nothing
        // to wait for.
        QVERIFY(!bus.playback_running());
        QVERIFY(printed.isEmpty());

        // A negative delta (the clock set back) replays at once; absent members count
        // as empty.
        const QString odd = path(u"odd.jsonl"_s);
        // The line break is a separate literal because a raw string would keep the backslash and
        // the n as two characters.
        write_bytes(odd, R"({"delta": -1.5, "signal_name": "sig_ping"})"
                         "\n");
        bus.do_playback(odd);
        // Even a delay of zero is waited for through the event loop, so the log is polled and not
        // read at once.
        QTRY_COMPARE(log, QStringList{u"ping"_s});
        // The printed delay is 0 ms and not -1500, and the absent arguments are shown as an empty
        // list. The empty file played before on the same bus has added no line.
        QCOMPARE(
            printed,
            QStringList{
                u"                           sig_ping: list                   0,       dict   0,      0 ms"_s});
    }

    void record_file_failures()
    {
        // Set up before the failing call so that the warning's text is collected in warn.texts.
        tw_test::MessageRecorder warn(tw_test::MessageBox::warn);
        SigMan bus;
        QStringList log;
        build_bus(bus, log);
        const QString bad = path(u"no/such/dir/record.jsonl"_s);
        // A file that cannot be opened is told by the return value and one warning, not by an
        // exception; the bus stays usable without recording, as the emission below shows.
        QVERIFY(!bus.set_record(bad));
        QVERIFY(!bus.recording());
        QCOMPARE(warn.texts.size(), 1);
        QVERIFY2(warn.texts[0].startsWith(u"ERROR, open record file '"_s % bad %
                                          u"' failed, type: 'QFileDevice::FileError', value: '"_s),
                 qPrintable(warn.texts[0]));
        bus.emit_signal(u"sig_ping"_s);
        QCOMPARE(log, QStringList{u"ping"_s});

        // A record that cannot be written fails the emission.
        if (!QFile::exists(u"/dev/full"_s))
            QSKIP("no /dev/full");
        // On Linux this device can be opened for writing, but each write fails as on a full disk.
        // So set_record() succeeds and the failure comes with the first record.
        QVERIFY(bus.set_record(u"/dev/full"_s));
        try {
            bus.emit_signal(u"sig_ping"_s);
            QFAIL("the emission did not fail");
        } catch (const BusError &e) {
            // The write failure is reported in the form used for a failing slot, with
            // RecordWriteError as its type. The rest of the text is left open because the reason
            // comes after it.
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(
                         u"ERROR: emit() failed, type: RecordWriteError, value: writing record "
                         u"file '/dev/full' failed"_s),
                     e.what());
        }
    }
};

// The playback's timers need an event loop, so a core application is made, but no GUI one.
QTEST_GUILESS_MAIN(TestSignalRecorder)
#include "test_SignalRecorder.moc"
