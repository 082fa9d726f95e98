#include "support/Openbox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

namespace {

// Whether a window manager names its check window on the root window.
bool managed(Display* display)
{
    Atom property = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining, &data) == Success
        && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return found;
}

} // namespace

Openbox::Openbox(const std::string& display, double startSeconds)
{
    const char* path = std::getenv("PATH");
    SubprocessOptions options;
    options.environment = std::vector<std::string> { "DISPLAY=" + display, "HOME=" + m_home.path().string(), std::string("PATH=") + (path ? path : "/usr/bin:/bin") };
    m_process = std::make_unique<Subprocess>(std::vector<std::string> { "openbox", "--sm-disable" }, options);
    if (!m_process->started()) {
        m_failure = "cannot start openbox";
        return;
    }
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) {
        m_failure = "cannot open display " + display;
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(startSeconds);
    while (!managed(connection)) {
        if (std::chrono::steady_clock::now() >= deadline || m_process->waitForExit(0)) {
            m_failure = "openbox did not take the screen";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(connection);
}

} // namespace testsupport
