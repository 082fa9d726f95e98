#pragma once

// Timers on the GLib main loop. An action that throws is logged and
// forgotten; nothing thrown reaches GLib.

#include "platform/Application.h"
#include "platform/Log.h"

namespace gtk {

class MainLoopRunLoop final : public platform::RunLoop {
public:
    explicit MainLoopRunLoop(platform::Log& log)
        : m_log(log)
    {
    }
    void performAfterDelay(double seconds, std::function<void()> action) override;

private:
    platform::Log& m_log;
};

} // namespace gtk
