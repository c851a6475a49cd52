// The typed calls of the Store's hooks: each reaches the function bound for its own
// member, with its arguments, and does nothing, saying so, while none is bound.

#include "core/store_hooks.h"

#include <QTest>

using namespace Qt::StringLiterals;
using store_hooks::Answer;
using store_hooks::Message;

// Tests the typed calls of store_hooks by binding small functions through the setters and watching
// which one runs. The bindings are shared by the whole process, and the functions bound here refer
// to locals of the test that binds them, so they have to be unbound before the next test starts.
// Most calls return a bool that says whether a function was bound; the question has the answers
// Yes, No and Unbound instead.
class TestStoreHooks : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this slot after each test function, also after one that stopped at a failed
    // check.
    void cleanup() { unbind_all(); }

    void unbound_calls_do_nothing();
    void each_call_reaches_its_own_member();
    void question_answers();

private:
    // An empty function unbinds a member. A hook added later needs its line here too, or its
    // binding would carry over into the next test.
    static void unbind_all()
    {
        for (const Message kind : {Message::Info, Message::Warn, Message::Critical}) {
            store_hooks::set_message(kind, {});
            store_hooks::set_message_once(kind, {});
        }
        store_hooks::set_question({});
        store_hooks::set_once_reset({});
        store_hooks::set_process_menu_action({});
    }
};

void TestStoreHooks::unbound_calls_do_nothing()
{
    QVERIFY(!store_hooks::msgInfo(u"t"_s));
    QVERIFY(!store_hooks::msgWarn(u"t"_s));
    QVERIFY(!store_hooks::msgCritical(u"t"_s));
    // A plain bool could not tell a declined question from one that nobody was there to ask.
    QCOMPARE(store_hooks::msgQuestion(u"t"_s), Answer::Unbound);
    QVERIFY(!store_hooks::msgInfoOnce(u"k"_s, u"t"_s));
    QVERIFY(!store_hooks::msgWarnOnce(u"k"_s, u"t"_s));
    QVERIFY(!store_hooks::msgCriticalOnce(u"k"_s, u"t"_s));
    QVERIFY(!store_hooks::msgOnceReset());
    QVERIFY(!store_hooks::process_menu_action(u"menu-rebuild-all"_s));
}

// Every member bound to a recorder that notes its own name: a call that reached a
// neighbour (the plain box for the show-once one, Info for Warn) shows in the log.
void TestStoreHooks::each_call_reaches_its_own_member()
{
    QStringList log;
    const auto plain = [&log](const QString &name) {
        // The name is captured by value because the argument of plain() is gone when the recorder
        // runs; log lives until the test ends and can be a reference.
        return [&log, name](const QString &text) { log << name % u' ' % text; };
    };
    const auto once = [&log](const QString &name) {
        return [&log, name](const QString &key, const QString &text) {
            log << name % u' ' % key % u' ' % text;
        };
    };
    store_hooks::set_message(Message::Info, plain(u"msgInfo"_s));
    store_hooks::set_message(Message::Warn, plain(u"msgWarn"_s));
    store_hooks::set_message(Message::Critical, plain(u"msgCritical"_s));
    store_hooks::set_question([&log](const QString &text) {
        log << u"msgQuestion "_s % text;
        return true;
    });
    store_hooks::set_message_once(Message::Info, once(u"msgInfoOnce"_s));
    store_hooks::set_message_once(Message::Warn, once(u"msgWarnOnce"_s));
    store_hooks::set_message_once(Message::Critical, once(u"msgCriticalOnce"_s));
    store_hooks::set_once_reset(
        [&log](const QString &key) { log << u"msgOnceReset ["_s % key % u']'; });
    store_hooks::set_process_menu_action(plain(u"process_menu_action"_s));

    QVERIFY(store_hooks::msgInfo(u"a"_s));
    QVERIFY(store_hooks::msgWarn(u"b"_s));
    QVERIFY(store_hooks::msgCritical(u"c"_s));
    QCOMPARE(store_hooks::msgQuestion(u"d"_s), Answer::Yes);
    QVERIFY(store_hooks::msgInfoOnce(u"k1"_s, u"e"_s));
    QVERIFY(store_hooks::msgWarnOnce(u"k2"_s, u"f"_s));
    QVERIFY(store_hooks::msgCriticalOnce(u"k3"_s, u"g"_s));
    QVERIFY(store_hooks::msgOnceReset(u"k2"_s));
    QVERIFY(store_hooks::msgOnceReset());
    QVERIFY(store_hooks::process_menu_action(u"menu-x"_s));
    // Ten calls must give exactly ten lines, so this also catches a call that ran its function
    // twice or ran a second one besides.
    QCOMPARE(log, (QStringList{u"msgInfo a"_s, u"msgWarn b"_s, u"msgCritical c"_s,
                               u"msgQuestion d"_s, u"msgInfoOnce k1 e"_s, u"msgWarnOnce k2 f"_s,
                               u"msgCriticalOnce k3 g"_s, u"msgOnceReset [k2]"_s,
                               u"msgOnceReset []"_s, u"process_menu_action menu-x"_s}));

    // Unbinding one member leaves the others bound.
    store_hooks::set_message_once(Message::Warn, {});
    QVERIFY(!store_hooks::msgWarnOnce(u"k2"_s, u"f"_s));
    // The plain and the show-once function of the same kind are bound separately, so Warn still
    // works here.
    QVERIFY(store_hooks::msgWarn(u"h"_s));
}

void TestStoreHooks::question_answers()
{
    bool yes = false;
    // The flag is captured by reference, so changing it below changes the answer without binding
    // again. A bound function that returns false must give No and not Unbound.
    store_hooks::set_question([&yes](const QString &) { return yes; });
    QCOMPARE(store_hooks::msgQuestion(u"q"_s), Answer::No);
    yes = true;
    QCOMPARE(store_hooks::msgQuestion(u"q"_s), Answer::Yes);
}

QTEST_GUILESS_MAIN(TestStoreHooks)
#include "test_store_hooks.moc"
