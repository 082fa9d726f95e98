#include "gtk/services/MainLoopRunLoop.h"

#include "gtk/support/Guard.h"

#include <glib.h>

#include <cmath>
#include <exception>
#include <string>

namespace gtk {

namespace {

struct DelayedCall {
    std::function<void()> action;
    platform::Log& log;
};

gboolean runDelayedCall(gpointer data)
{
    guarded("delayed call", [&] {
        auto* call = static_cast<DelayedCall*>(data);
        // The action's own failure is the caller's; it is logged as such.
        try {
            call->action();
        } catch (const std::exception& error) {
            call->log.log(std::string("A delayed call failed: ") + error.what());
        } catch (...) {
            call->log.log("A delayed call failed");
        }
    });
    return G_SOURCE_REMOVE;
}

void deleteDelayedCall(gpointer data)
{
    guarded("delayed call release", [&] { delete static_cast<DelayedCall*>(data); });
}

} // namespace

void MainLoopRunLoop::performAfterDelay(double seconds, std::function<void()> action)
{
    // Milliseconds, rounded; no delay (or not a number) runs it as soon as
    // the loop is free.
    guint milliseconds = 0;
    if (seconds > 0)
        milliseconds = seconds * 1000.0 >= double(G_MAXUINT) ? G_MAXUINT : guint(std::lround(seconds * 1000.0));
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, runDelayedCall, new DelayedCall { std::move(action), m_log }, deleteDelayedCall);
}

} // namespace gtk
