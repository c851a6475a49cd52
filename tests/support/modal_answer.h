#pragma once

// Answers the modal windows that the code under test opens: a timer looks for
// QApplication::activeModalWidget() while the window's own event loop runs, notes
// what the window shows, and presses the named button (or runs an action of the
// test's own). When the answerer goes, the test fails unless the number of windows
// it was told to expect came, so a box that never showed cannot pass unseen, and a
// box that should not have shown is answered (no hang) and fails the test.
//
//     ModalAnswer answer(u"Yes"_s);
//     QCOMPARE(store_hooks::msgQuestion(text), store_hooks::Answer::Yes);
//     QCOMPARE(answer.seen().at(0).title, u"Tarnwick Qt Lite"_s);

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// What one modal window showed when it was answered.
struct SeenModal {
    QString title;
    QSize size;
    bool application_modal = false;
    // The visible buttons' texts, in the order they were made, without "&" marks.
    QStringList buttons;
    // For a QMessageBox: its text as set, the text format and the icon.
    bool message_box = false;
    QString text;
    Qt::TextFormat text_format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class ModalAnswer : public QObject {
public:
    // Any number of windows is answered and none is required (for a child process
    // that reports what it saw instead of failing a test).
    static constexpr int any = -1;
    using Action = std::function<void(QWidget *window)>;

    // Presses the button with this text ("OK", "Yes", "No"; the "&" marks are not
    // written), or, for "Escape", sends the Escape key, or, for "Close", closes the
    // window as its title bar does. `settle_ms`: how long a window stays open before
    // it is answered, for a test that does something while it is open.
    explicit ModalAnswer(const QString &button, int expected = 1, int settle_ms = 0)
        : ModalAnswer(press(button), expected, settle_ms)
    {}
    ModalAnswer(Action action, int expected, int settle_ms = 0)
        : m_action(std::move(action)), m_expected(expected), m_settle_ms(settle_ms)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }
    ~ModalAnswer() override
    {
        m_timer.stop();
        if (m_expected != any && seen().size() != m_expected)
            QTest::qFail(qPrintable(QStringLiteral("%1 modal window(s) came, %2 expected")
                                        .arg(seen().size())
                                        .arg(m_expected)),
                         __FILE__, __LINE__);
    }
    ModalAnswer(const ModalAnswer &) = delete;
    ModalAnswer &operator=(const ModalAnswer &) = delete;

    const QList<SeenModal> &seen() const { return m_seen; }

    // For a window that comes later from the event loop: waits until the expected
    // number came (or `timeout_ms` passed); true when they did.
    bool wait(int timeout_ms = 5000)
    {
        return QTest::qWaitFor([this] { return m_expected != any && seen().size() >= m_expected; },
                               timeout_ms);
    }

    static Action press(const QString &button)
    {
        return [button](QWidget *window) {
            if (button == QLatin1StringView("Escape")) {
                QTest::keyClick(window, Qt::Key_Escape);
                return;
            }
            if (button == QLatin1StringView("Close")) {
                window->close();
                return;
            }
            for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
                if (b->isVisible() && plain(b->text()) == button) {
                    b->click();
                    return;
                }
            }
            QTest::qFail(
                qPrintable(QStringLiteral("no button \"%1\" in the modal window").arg(button)),
                __FILE__, __LINE__);
            // Closed all the same, so that the test goes on instead of hanging.
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->reject();
            else
                window->close();
        };
    }

private:
    static QString plain(QString text) { return text.remove(u'&'); }

    void look()
    {
        QWidget *window = QApplication::activeModalWidget();
        if (window && window == m_pending)
            return;
        if (!window || !window->isVisible()) {
            m_current = nullptr;
            return;
        }
        if (window != m_current) {
            m_current = window;
            m_open_since.start();
        }
        if (m_open_since.elapsed() < m_settle_ms)
            return;
        m_current = nullptr;
        m_seen << describe(window);
        // The action may open a window in turn; this timer is not re-entered while it
        // runs, so it would not be answered: run the action from the event loop.
        m_pending = window;
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(window)] {
            m_pending = nullptr;
            if (target)
                m_action(target);
        });
    }

    static SeenModal describe(QWidget *window)
    {
        SeenModal seen;
        seen.title = window->windowTitle();
        seen.size = window->size();
        seen.application_modal = window->windowModality() == Qt::ApplicationModal;
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            if (b->isVisible())
                seen.buttons << plain(b->text());
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            seen.message_box = true;
            seen.text = box->text();
            seen.text_format = box->textFormat();
            seen.icon = box->icon();
        }
        return seen;
    }

    Action m_action;
    int m_expected;
    int m_settle_ms;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    // The window whose action is on its way.
    QPointer<QWidget> m_pending;
    QElapsedTimer m_open_since;
    QList<SeenModal> m_seen;
};
