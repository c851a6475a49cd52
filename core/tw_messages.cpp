/*
 * Binds message functions to member names in the Store, where set puts them and call and is_set
 * look them up afresh each time.
 */
#include "core/tw_messages.h"

#include "core/Store.h"

namespace tw_messages {

bool call(const QString &member, const QString &text)
{
    const Value value = Store().get(member);
    const auto *function = std::any_cast<MessageFunction>(&value.any());
    // Null means the member holds another type; an empty function counts as unbound too.
    if (!function || !*function)
        return false;
    (*function)(text);
    return true;
}

bool is_set(const QString &member)
{
    const Value value = Store().get(member);
    const auto *function = std::any_cast<MessageFunction>(&value.any());
    return function && *function;
}

void set(const QString &member, MessageFunction function)
{
    Store().set(member, Value::object(std::move(function)));
}

} // namespace tw_messages
