#pragma once

// Stands in for one of the message boxes (msgInfo, msgWarn, msgCritical) while an
// object of this class lives: the texts the code under test would have shown are
// kept in order, and the box is unset again when the recorder goes, so that no
// test leaves its recorder behind for the next one.

#include "core/tw_messages.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace tw_test {

enum class MessageBox { info, warn, critical };

class MessageRecorder {
public:
    QStringList texts;

    // Keeps the texts of the box.
    explicit MessageRecorder(MessageBox box) : MessageRecorder(box, {}) {}
    // Hands each text to `also` as well (a test that logs the order of events).
    MessageRecorder(MessageBox box, std::function<void(const QString &)> also)
        : m_member(member(box))
    {
        tw_messages::set(m_member, [this, also = std::move(also)](const QString &text) {
            texts << text;
            if (also)
                also(text);
        });
    }
    ~MessageRecorder() { tw_messages::set(m_member, {}); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

private:
    // The Store member that holds the box, named here once for every test.
    static QString member(MessageBox box)
    {
        switch (box) {
        case MessageBox::info:
            return QStringLiteral("msgInfo");
        case MessageBox::warn:
            return QStringLiteral("msgWarn");
        case MessageBox::critical:
            break;
        }
        return QStringLiteral("msgCritical");
    }

    QString m_member;
};

} // namespace tw_test
