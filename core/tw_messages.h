#pragma once

// The message functions msgInfo, msgWarn and msgCritical are Store members that
// the graphical start-up sets to functions showing a modal box; tests set them to
// recorders. A command tool never sets them, so a call there does nothing and the
// tool prints its own lines.

#include <QString>

#include <functional>

namespace tw_messages {

using MessageFunction = std::function<void(QString)>;

// Calls the message function held by the Store member `member` (for example
// "msgWarn") with the text; returns false, having done nothing, when none is set.
bool call(const QString &member, const QString &text);
// Whether the Store member holds a message function.
bool is_set(const QString &member);
// Stores a message function under the member name.
void set(const QString &member, MessageFunction function);

} // namespace tw_messages
