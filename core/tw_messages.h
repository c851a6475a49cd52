#pragma once

// Transitional: the message functions by member name, kept only until the last
// callers (core/fb_config.cpp and its tests) use the typed calls of
// core/store_hooks.h, which hold the functions. Do not add callers.

#include "core/store_hooks.h"

#include <QString>

namespace tw_messages {

using MessageFunction = store_hooks::MessageFn;

inline store_hooks::Message message_kind(const QString &member)
{
    if (member == QStringLiteral("msgInfo"))
        return store_hooks::Message::Info;
    if (member == QStringLiteral("msgWarn"))
        return store_hooks::Message::Warn;
    return store_hooks::Message::Critical;
}

// Shows the text through the named member; false, having done nothing, when unbound.
inline bool call(const QString &member, const QString &text)
{
    switch (message_kind(member)) {
    case store_hooks::Message::Info:
        return store_hooks::msgInfo(text);
    case store_hooks::Message::Warn:
        return store_hooks::msgWarn(text);
    case store_hooks::Message::Critical:
        return store_hooks::msgCritical(text);
    }
    return false;
}

inline void set(const QString &member, MessageFunction function)
{
    store_hooks::set_message(message_kind(member), std::move(function));
}

} // namespace tw_messages
