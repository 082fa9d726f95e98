#pragma once

#include "base/NotificationCenter.h"

#include <functional>

namespace platform {

// The running application and its main loop.
class Application {
public:
    virtual ~Application() = default;

    // Ends the application: the main loop stops and the process exits with
    // status 0 once the current callback has returned. `sender` is not used.
    virtual void terminate(const void* sender) = 0;
};

// Calls deferred on the main loop.
class RunLoop {
public:
    virtual ~RunLoop() = default;

    // Runs `action` once, on the main loop, after `seconds` have passed.
    // Nothing cancels it.
    virtual void performAfterDelay(double seconds, std::function<void()> action) = 0;
};

} // namespace platform

namespace platform {

// The calls the application makes to its delegate, on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // Once, after the interface file is loaded and the main window is shown,
    // before the first event is handled. The notification is not examined.
    virtual void applicationDidFinishLaunching(const base::Notification& notification) = 0;

    // When the application's last window has closed: true ends the application.
    virtual bool applicationShouldTerminateAfterLastWindowClosed(Application& application) = 0;
};

} // namespace platform
