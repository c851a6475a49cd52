/*
 * Turns exceptions, call stacks and compiler function signatures into readable text. A TracedError
 * captures its stack through current_trace while it is being constructed, before unwinding
 * destroys the frames. The entry's guard later gets heading, frames and closing line from
 * guard_lines, which takes the message from printed_text so that the error-line style is decided
 * in one place. Apart from that, function_name parses a signature by position, tracking
 * angle-bracket depth so that template arguments are not mistaken for structure.
 */
#include "core/tw_errors.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

QString demangle(const char *mangled)
{
    // The demangler allocates its result with malloc, hence the free deleter. A name it rejects,
    // such as the plain C symbol "main", comes back unchanged.
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && out ? QString::fromUtf8(out.get()) : QString::fromUtf8(mangled);
}

// backtrace_symbols gives "binary(mangled+0x1f) [0xaddr]": keep the binary and
// the demangled function, which is what a reader of a trace needs.
QString readable_frame(const char *symbol)
{
    const QString line = QString::fromUtf8(symbol);
    const qsizetype open = line.indexOf(u'(');
    const qsizetype plus = line.indexOf(u'+', open);
    // "prog(_Z3foov+0x1f) [0x40]" has open 4 and plus 12, so 7 characters are demangled to give
    // "prog: foo()". A frame without a symbol, "prog(+0x1f)", has plus right after open and is
    // returned whole.
    if (open < 0 || plus <= open + 1)
        return line;
    const QByteArray name = line.mid(open + 1, plus - open - 1).toUtf8();
    return line.left(open) % u": "_s % demangle(name.constData());
}

} // namespace

namespace tw_errors {

// Frame 0 is this function itself, so the default skip of 1 starts at the caller. At most 64
// frames are captured, and a skip beyond the count gives an empty list.
QStringList current_trace(int skip)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    // backtrace_symbols returns one malloc block holding both array and strings, so only the array
    // is freed. It may be null, which the loop condition tests.
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                          &std::free);
    QStringList out;
    for (int i = skip; symbols && i < count; ++i)
        out << readable_frame(symbols.get()[i]);
    return out;
}

QString type_name(const std::exception &e)
{
    return demangle(typeid(e).name());
}

QString error_line(const std::exception &e)
{
    return u"ERROR: "_s % QString::fromUtf8(e.what());
}

QString printed_text(const std::exception &e)
{
    const auto *traced = dynamic_cast<const TracedError *>(&e);
    if (traced && traced->shown() == TracedError::Shown::AsErrorLine)
        return error_line(e);
    return QString::fromUtf8(e.what());
}

QStringList guard_lines(const std::exception &e)
{
    QStringList lines;
    const QString text = printed_text(e);
    lines << u"ERROR in main() type: "_s % type_name(e) % u", value: "_s % text;
    lines << u"Traceback (innermost call first):"_s;
    if (const auto *traced = dynamic_cast<const TracedError *>(&e)) {
        for (const QString &frame : traced->trace())
            lines << u"  "_s % frame;
    }
    lines << type_name(e) % u": "_s % text;
    return lines;
}

// GCC names a function "ret Ns::Class::name(params) const [with T = ...]" and a
// lambda "Class::name(params)::<lambda(...)>". A lambda is named after the function
// it is written in. A qualifier counts as a class when it has a capital letter:
// this program's namespaces are lower case, its classes are not.
FunctionName function_name(const std::source_location &where)
{
    FunctionName parts = function_name(QString::fromUtf8(where.function_name()));
    parts.file = QFileInfo(QString::fromUtf8(where.file_name())).fileName();
    return parts;
}

FunctionName function_name(const QString &signature)
{
    FunctionName parts;
    QString text = signature;
    const qsizetype with = text.indexOf(u" [with "_s);
    if (with >= 0)
        text.truncate(with);
    // "void Foo::bar()::<lambda(int)>" becomes "void Foo::bar()"; cutting at the first marker
    // removes nested lambdas too.
    for (qsizetype lambda = text.indexOf(u"::<lambda"_s); lambda >= 0;
         lambda = text.indexOf(u"::<lambda"_s))
        text.truncate(lambda);
    // Must be read before the return type is dropped below, because that step discards the
    // "static" word as well.
    const bool is_static = text.startsWith(u"static "_s);

    // The parameter list of the function: the first "(" outside angle brackets that
    // does not belong to "operator()".
    qsizetype params = -1;
    int angle = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'<')
            ++angle;
        else if (ch == u'>')
            --angle;
        else if (ch == u'(' && angle == 0) {
            // For "operator()(int)" both characters of the first pair are skipped, one here and
            // one by the loop, so the next "(" opens the parameters.
            if (text.mid(i - 8, 8) == u"operator"_s && text.mid(i, 2) == u"()"_s) {
                ++i;
                continue;
            }
            params = i;
            break;
        }
    }
    QString qualified = params >= 0 ? text.left(params) : text;
    // Drop the return type: the qualified name is the last word outside brackets.
    angle = 0;
    // Spaces inside angle brackets do not count: "std::map<int, int> Foo::get" leaves "Foo::get".
    qsizetype word_start = 0;
    for (qsizetype i = 0; i < qualified.size(); ++i) {
        const QChar ch = qualified[i];
        if (ch == u'<')
            ++angle;
        else if (ch == u'>')
            --angle;
        else if (ch == u' ' && angle == 0)
            word_start = i + 1;
    }
    qualified = qualified.mid(word_start);

    // "tw::Foo<a::b>::run" splits into "tw", "Foo<a::b>" and "run"; the last part is the
    // function's name and the one before it the candidate class.
    QStringList scopes;
    qsizetype from = 0;
    angle = 0;
    for (qsizetype i = 0; i + 1 < qualified.size(); ++i) {
        const QChar ch = qualified[i];
        if (ch == u'<')
            ++angle;
        else if (ch == u'>')
            --angle;
        else if (ch == u':' && qualified[i + 1] == u':' && angle == 0) {
            scopes << qualified.mid(from, i - from);
            from = i + 2;
            ++i;
        }
    }
    scopes << qualified.mid(from);
    parts.name = scopes.takeLast();
    if (!scopes.isEmpty()) {
        QString cls = scopes.last();
        // Template arguments go before the capital test, so that "vec<QString>" is not taken for a
        // class because of its argument.
        const qsizetype angle_at = cls.indexOf(u'<');
        if (angle_at >= 0)
            cls.truncate(angle_at);
        const bool looks_like_class =
            std::any_of(cls.begin(), cls.end(), [](QChar ch) { return ch.isUpper(); }) &&
            !cls.startsWith(u'{');
        if (looks_like_class && !is_static) {
            parts.cls = cls;
            parts.method = true;
        }
    }
    return parts;
}

} // namespace tw_errors

// The message is stored as UTF-8, which error_line and printed_text rely on when they read what()
// back. Skipping 2 frames drops current_trace and this constructor, so the trace starts where the
// error was made.
TracedError::TracedError(const QString &message, Shown shown)
    : std::runtime_error(message.toStdString()), m_trace(tw_errors::current_trace(2)),
      m_shown(shown)
{}
