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

// The program's failures and its programming errors (a state that the code around
// it rules out). Each carries the call stack of the place where it was thrown, so
// that the entry's guard can print a trace (GCC 12 has no std::stacktrace). A
// message carries no "ERROR: " prefix: error_line below adds it where the failure is
// printed. (The bus's misuse errors are the exception: their texts are fixed whole.)
class TracedError : public std::runtime_error {
public:
    // How a printer shows the message. The readers and writers of the index data
    // (gzip files, book files, the Music-Index, the media folders, the audio index)
    // report their failures as error lines of their own, "ERROR: " and the message,
    // wherever they are printed, the guard's value included; every other message is
    // shown as it is within the printer's line.
    enum class Shown { AsIs, AsErrorLine };

    explicit TracedError(const QString &message, Shown shown = Shown::AsIs);
    const QStringList &trace() const { return m_trace; }
    Shown shown() const { return m_shown; }

private:
    QStringList m_trace;
    Shown m_shown;
};

namespace tw_errors {
// The call stack of the caller, demangled, innermost call first.
QStringList current_trace(int skip = 1);
// A readable name of the dynamic type of an exception.
QString type_name(const std::exception &e);
// "ERROR: " and the message: a failure as a line of its own. The one place that
// adds the prefix.
QString error_line(const std::exception &e);
// A failure's text as a printer shows it within a line of its own making: the
// error line of a TracedError shown as one, else the message.
QString printed_text(const std::exception &e);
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
// The same parts but the file, from the function's name as GCC writes it.
FunctionName function_name(const QString &signature);
} // namespace tw_errors
