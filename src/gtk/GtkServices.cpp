/*
 * Backs the platform's application, log, timer, URL and version interfaces with GLib, GIO, GDK and
 * syslog. The main loop and the timers share GLib's default main context, so a delayed call runs
 * only while that context is iterated, as run() does. Each pending call owns its action but only
 * refers to the log, which must outlive it.
 */
#include "gtk/GtkServices.h"

#include "gtk/window/GtkScreens.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <exception>
#include <syslog.h>
#include <unistd.h>

namespace gtk {

ShellApplication::ShellApplication()
    : m_loop(g_main_loop_new(nullptr, FALSE))
{
}

ShellApplication::~ShellApplication()
{
    g_main_loop_unref(m_loop);
}

void ShellApplication::run()
{
    // g_main_loop_quit does nothing to a loop that is not running yet, so this flag is what makes
    // an earlier terminate() count. It is never reset, so later runs return at once too.
    if (!m_terminated)
        g_main_loop_run(m_loop);
}

void ShellApplication::terminate(const void*)
{
    m_terminated = true;
    g_main_loop_quit(m_loop);
}

SystemLog::SystemLog()
{
    openlog("brindlewick", LOG_PID, LOG_USER);
}

SystemLog::~SystemLog()
{
    closelog();
}

void SystemLog::log(const std::string& text)
{
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    syslog(LOG_NOTICE, "%s", line.c_str());

    // One write per line, so that lines from elsewhere never land inside it.
    line = "brindlewick: " + line + "\n";
    const char* data = line.data();
    std::size_t left = line.size();
    // A write may take only part of the line, say 10 of 30 bytes; the loop then goes on with the
    // remaining 20.
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= std::size_t(written);
    }
}

namespace {

struct DelayedCall {
    std::function<void()> action;
    platform::Log& log;
};

gboolean runDelayedCall(gpointer data)
{
    auto* call = static_cast<DelayedCall*>(data);
    try {
        call->action();
    } catch (const std::exception& error) {
        call->log.log(std::string("A delayed call failed: ") + error.what());
    } catch (...) {
        call->log.log("A delayed call failed");
    }
    // Makes the timer fire once, even when the action threw; GLib then frees the call through
    // deleteDelayedCall.
    return G_SOURCE_REMOVE;
}

void deleteDelayedCall(gpointer data)
{
    delete static_cast<DelayedCall*>(data);
}

} // namespace

void MainLoopRunLoop::performAfterDelay(double seconds, std::function<void()> action)
{
    // Milliseconds, rounded; no delay (or not a number) runs it as soon as
    // the loop is free.
    guint milliseconds = 0;
    // NaN fails this comparison and keeps 0. A delay of 0.25 gives 250; from 4294967.295 seconds
    // on it is capped, because converting a larger double to guint is undefined.
    if (seconds > 0)
        milliseconds = seconds * 1000.0 >= double(G_MAXUINT) ? G_MAXUINT : guint(std::lround(seconds * 1000.0));
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, runDelayedCall, new DelayedCall { std::move(action), m_log }, deleteDelayedCall);
}

bool DesktopWorkspace::openURL(const base::URL& url)
{
    GAppLaunchContext* context = nullptr;
    // Without a display the context stays null, which GIO accepts.
    if (GdkDisplay* display = gdk_display_get_default())
        context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
    GError* error = nullptr;
    gboolean launched = g_app_info_launch_default_for_uri(url.absoluteString().c_str(), context, &error);
    if (error)
        g_error_free(error);
    if (context)
        g_object_unref(context);
    return launched;
}

std::int32_t DesktopSystemVersion::gestalt(std::uint32_t selector, std::int32_t* response)
{
    if (!response)
        return kNoResponse;
    if (selector == platform::gestaltSystemVersionMajor) {
        *response = 10;
        return 0;
    }
    if (selector == platform::gestaltSystemVersionMinor) {
        GdkScreen* screen = gdk_screen_get_default();
        *response = desktopOffersNativeFullScreen(screen) ? 8 : 7;
        return 0;
    }
    // *response keeps the value the caller had in it.
    return kUnknownSelector;
}

} // namespace gtk
