#pragma once

// The PulseAudio server with the null sink that scripts/test-services starts
// ("start" or "start-pulse"). Without a sound device libVLC ends every file at
// once; on the null sink it plays in real time, as on a sound card. A test that
// needs sound points PULSE_SERVER at the server before libVLC makes its instance,
// and fails with the reason when the server does not answer: a test of playback
// that passes without sound would prove nothing.

#include <QByteArray>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tw_test::pulse {

inline constexpr char socket_path[] = "/tmp/tarnwick-test-pulse/native";

// Whether a server accepts connections on the socket.
inline bool answers()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path, sizeof address.sun_path - 1);
    const bool ok =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Points this process (and its children) at the test server. The empty text when
// the server answers, else what to do about it.
inline QString use_test_sink()
{
    qputenv("PULSE_SERVER", QByteArray("unix:") + socket_path);
    if (answers())
        return {};
    return QStringLiteral("The PulseAudio test server does not answer on %1; start it with "
                          "scripts/test-services start-pulse (or start)")
        .arg(QString::fromLatin1(socket_path));
}

} // namespace tw_test::pulse
