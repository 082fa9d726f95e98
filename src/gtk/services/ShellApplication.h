#pragma once

// The running application on one GLib main loop.

#include "gtk/support/GRef.h"
#include "platform/Application.h"

#include <glib.h>

namespace gtk {

class ShellApplication final : public platform::Application {
public:
    ShellApplication();

    ShellApplication(const ShellApplication&) = delete;
    ShellApplication& operator=(const ShellApplication&) = delete;

    void setDelegate(platform::ApplicationDelegate* delegate) { m_delegate = delegate; }
    platform::ApplicationDelegate* delegate() const { return m_delegate; }

    // Runs the main loop until terminate(); returns at once when terminate()
    // came first.
    void run();

    // Stops the main loop once the callback that is running has returned.
    void terminate(const void* sender) override;
    bool isTerminated() const { return m_terminated; }

private:
    GRef<GMainLoop> m_loop;
    platform::ApplicationDelegate* m_delegate = nullptr;
    bool m_terminated = false;
};

} // namespace gtk
