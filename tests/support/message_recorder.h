#pragma once

// Stands in for one of the message boxes (msgInfo, msgWarn, msgCritical) while an
// object of this class lives: the texts the code under test would have shown are
// kept in order, and the box is unset again when the recorder goes, so that no
// test leaves its recorder behind for the next one.

#include "core/store_hooks.h"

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
        store_hooks::set_message(m_member, [this, also = std::move(also)](const QString &text) {
            texts << text;
            if (also)
                also(text);
        });
    }
    ~MessageRecorder() { store_hooks::set_message(m_member, {}); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

private:
    static store_hooks::Message member(MessageBox box)
    {
        switch (box) {
        case MessageBox::info:
            return store_hooks::Message::Info;
        case MessageBox::warn:
            return store_hooks::Message::Warn;
        case MessageBox::critical:
            break;
        }
        return store_hooks::Message::Critical;
    }

    store_hooks::Message m_member;
};

} // namespace tw_test
