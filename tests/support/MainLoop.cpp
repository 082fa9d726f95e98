#include "support/MainLoop.h"

#include <glib.h>

namespace testsupport {

bool runMainLoopUntil(const std::function<bool()>& done, double seconds)
{
    gint64 deadline = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
    while (!done()) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        // One event at a time, so that a source that is always ready cannot
        // keep the deadline from being seen.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

void runMainLoopFor(double seconds)
{
    runMainLoopUntil([] { return false; }, seconds);
}

} // namespace testsupport
