#pragma once

// Captures what the code under test writes to standard output and standard error
// (through stdio or straight to the descriptors) while an object of this class
// lives, and runs code that may request the end of the process.

#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace tw_test {

class CaptureStream {
public:
    explicit CaptureStream(std::FILE *stream) : m_fd(fileno(stream))
    {
        // What stdio holds back belongs to the time before the capture.
        tw_io::flush_standard_streams();
        m_saved = ::dup(m_fd);
        m_file.open();
        ::dup2(m_file.handle(), m_fd);
    }
    ~CaptureStream() { restore(); }
    CaptureStream(const CaptureStream &) = delete;
    CaptureStream &operator=(const CaptureStream &) = delete;

    // Everything written so far; ends the capture.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        tw_io::flush_standard_streams();
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_fd = -1;
    int m_saved = -1;
    QTemporaryFile m_file;
};

struct Outcome {
    int status = -1; // the requested exit status; -1 when the code returned
    QString out;
    QString err;
};

inline Outcome run_captured(const std::function<void()> &code)
{
    Outcome outcome;
    CaptureStream out(stdout);
    CaptureStream err(stderr);
    try {
        code();
    } catch (const ExitRequest &request) {
        outcome.status = request.status;
    }
    outcome.out = out.text();
    outcome.err = err.text();
    return outcome;
}

} // namespace tw_test
