/*
 * Starts Xvfb as a child process and waits on a pipe for its display number. The constructor does
 * the work in order: make the pipe, start the process, close the write end here, read up to a
 * newline, close the read end. It ends with either the display or a failure text set.
 */
#include "support/Xvfb.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

XvfbServer::XvfbServer(int width, int height, double startSeconds)
    : m_width(width)
    , m_height(height)
{
    // Xvfb writes the display number it took to the pipe's write end, which
    // the new process inherits; the read end stays here.
    int fds[2];
    if (::pipe(fds) != 0) {
        m_failure = "no pipe for -displayfd";
        return;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    m_process = std::make_unique<Subprocess>(std::vector<std::string> { "Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp", "-screen", "0", screen });
    ::close(fds[1]);
    if (!m_process->started()) {
        ::close(fds[0]);
        m_failure = "cannot start Xvfb";
        return;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(startSeconds);
    std::string number;
    pollfd reader { fds[0], POLLIN, 0 };
    // The number may come in pieces, so only the newline marks it complete.
    while (number.empty() || number.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            m_failure = "Xvfb reported no display in time";
            break;
        }
        int ready = ::poll(&reader, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char chunk[16];
        ssize_t count = ::read(fds[0], chunk, sizeof chunk);
        // Zero is the end of the pipe, seen only because this process closed its own write end.
        if (count <= 0) {
            m_failure = "Xvfb ended before it reported a display";
            break;
        }
        number.append(chunk, std::size_t(count));
    }
    ::close(fds[0]);
    if (!m_failure.empty()) {
        m_process->stop();
        return;
    }
    // Drops the newline: "99\n" gives ":99".
    number.pop_back();
    m_display = ":" + number;
}

} // namespace testsupport
