#include "support/Openbox.h"

#include "support/Files.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

namespace {

// Whether `window` has the property `name` of `count` items of `type`.
bool hasProperty(Display* display, Window window, const char* name, Atom type, unsigned long count)
{
    Atom property = XInternAtom(display, name, False);
    Atom foundType = None;
    int format = 0;
    unsigned long foundCount = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, window, property, 0, long(count), False, type, &foundType, &format, &foundCount, &remaining, &data) == Success
        && foundType == type && foundCount == count;
    if (data)
        XFree(data);
    return found;
}

// Whether a window manager names its check window on the root window.
bool managed(Display* display)
{
    return hasProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
}

// Whether the window manager has framed `window`: it names the frame's
// extents on it.
bool framed(Display* display, Window window)
{
    return hasProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
}

} // namespace

Openbox::Openbox(const std::string& display, double startSeconds)
{
    const char* path = std::getenv("PATH");
    SubprocessOptions options;
    options.environment = std::vector<std::string> { "DISPLAY=" + display, "HOME=" + m_home.path().string(), std::string("PATH=") + (path ? path : "/usr/bin:/bin") };
    std::string log = m_home.file("openbox.log");
    options.standardOutput = log;
    options.standardError = log;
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
    // Openbox names its check window on the root window before it has read
    // its settings and theme, and a window mapped in that time can stay
    // unframed for good (the map request is lost). It is ready once it has
    // framed a window of ours; the probe asks again every tenth of a
    // second until then.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(startSeconds);
    auto askAgain = std::chrono::steady_clock::time_point {};
    Window probe = None;
    while (m_failure.empty()) {
        if (probe == None && managed(connection))
            probe = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 10, 10, 0, 0, 0);
        if (probe != None && framed(connection, probe))
            break;
        auto now = std::chrono::steady_clock::now();
        if (probe != None && now >= askAgain) {
            XUnmapWindow(connection, probe);
            XMapWindow(connection, probe);
            XFlush(connection);
            askAgain = now + std::chrono::milliseconds(100);
        }
        if (now >= deadline || m_process->waitForExit(0))
            m_failure = probe == None ? "openbox did not take the screen" : "openbox took the screen but framed no window";
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (probe != None) {
        XDestroyWindow(connection, probe);
        XSync(connection, False);
    }
    if (!m_failure.empty())
        m_failure += "; it said: " + readTextFile(log);
    XCloseDisplay(connection);
}

} // namespace testsupport
