#pragma once

// The application, its main loop, the log, the desktop's URL handlers and the
// version query, on GLib, GIO and GDK.

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/SystemVersion.h"
#include "platform/Workspace.h"

#include <glib.h>

namespace gtk {

// The running application on one GLib main loop.
class ShellApplication final : public platform::Application {
public:
    ShellApplication();
    ~ShellApplication() override;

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
    GMainLoop* m_loop;
    platform::ApplicationDelegate* m_delegate = nullptr;
    bool m_terminated = false;
};

// One line per message, on standard error as "brindlewick: <text>" and in
// the system log (syslog, identifier "brindlewick"; the journal keeps it
// where there is one). Line breaks inside a message become blanks, so that
// every message stays one line.
class SystemLog final : public platform::Log {
public:
    SystemLog();
    ~SystemLog() override;
    void log(const std::string& text) override;
};

// Timers on the GLib main loop. An action that throws is logged and
// forgotten; nothing thrown reaches GLib.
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

// Opens URLs with the desktop's default handler through GIO; never a shell.
class DesktopWorkspace final : public platform::Workspace {
public:
    bool openURL(const base::URL& url) override;
};

// Answers 10.8 when the desktop offers native full screen, else 10.7.
class DesktopSystemVersion final : public platform::SystemVersion {
public:
    // The status of an unknown selector, and of a query with nowhere to
    // put the answer.
    static constexpr std::int32_t kUnknownSelector = -5551;
    static constexpr std::int32_t kNoResponse = -50;

    std::int32_t gestalt(std::uint32_t selector, std::int32_t* response) override;
};

} // namespace gtk
