/*
 * Sets the environment that GTK reads when it opens its display, so the variables must be in place
 * before gtk_init_check runs.
 */
#include "support/GtkDisplay.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace testsupport {

bool openGtkDisplay(const XvfbServer& server)
{
    if (server.display().empty())
        return false;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("NO_AT_BRIDGE", "1", 1);
    return gtk_init_check(nullptr, nullptr);
}

} // namespace testsupport
