#include "core/tw_errors.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

QString demangle(const char *mangled)
{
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
    if (open < 0 || plus <= open + 1)
        return line;
    const QByteArray name = line.mid(open + 1, plus - open - 1).toUtf8();
    return line.left(open) % u": "_s % demangle(name.constData());
}

} // namespace

namespace tw_errors {

QStringList current_trace(int skip)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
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

} // namespace tw_errors

TracedError::TracedError(const QString &message, Shown shown)
    : std::runtime_error(message.toStdString()), m_trace(tw_errors::current_trace(2)),
      m_shown(shown)
{}
