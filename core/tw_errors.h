#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <source_location>
#include <stdexcept>

// A request to end the process with a status. It is deliberately not a
// std::exception, so that handlers for failures let it pass to the entry, which
// turns it into the process status. Library code throws it instead of exiting.
struct ExitRequest {
    int status = 0;
};

// A failure that carries the call stack of the place where it was thrown, so that
// the entry's guard can print a trace (GCC 12 has no std::stacktrace).
class TracedError : public std::runtime_error {
public:
    explicit TracedError(const QString &message);
    const QStringList &trace() const { return m_trace; }

private:
    QStringList m_trace;
};

namespace tw_errors {
// The call stack of the caller, demangled, innermost call first.
QStringList current_trace(int skip = 1);
// A readable name of the dynamic type of an exception.
QString type_name(const std::exception &e);
// The lines the entry's guard writes for a failure: the heading and the trace.
QStringList guard_lines(const std::exception &e);

// A place in the code as a trace names it, taken apart from what GCC gives for
// std::source_location: the source file's name without its folders, and the
// function's own name with its class when it is a method (a static member, a free
// function and a lambda's enclosing free function have none).
struct FunctionName {
    QString file;
    QString cls;
    QString name;
    bool method = false;
};
FunctionName function_name(const std::source_location &where);
} // namespace tw_errors
