#pragma once

#include "support/Subprocess.h"

#include <memory>
#include <string>

namespace testsupport {

// How long a helper server may take to start before the test gives up.
inline constexpr double kServerStartSeconds = 15;

// An X server of the test's own: Xvfb on a free display number that it
// picks itself (-displayfd), with one screen of the given size, stopped by
// its process id when the object goes.
class XvfbServer {
public:
    XvfbServer(int width, int height, double startSeconds = kServerStartSeconds);

    // ":N"; empty when the server could not be started (failure() says why).
    const std::string& display() const { return m_display; }
    const std::string& failure() const { return m_failure; }

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::unique_ptr<Subprocess> m_process;
    std::string m_display;
    std::string m_failure;
};

} // namespace testsupport
