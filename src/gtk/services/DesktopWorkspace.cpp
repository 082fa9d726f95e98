/*
 * Passes the URL's absolute string to GIO's default-handler launch and reports success as the
 * return value, logging a failure.
 */
#include "gtk/services/DesktopWorkspace.h"

#include "gtk/support/GRef.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace gtk {

bool DesktopWorkspace::openURL(const base::URL& url)
{
    // The launch context tells the handler which display to open on.
    GRef<GAppLaunchContext> context;
    // Without a default display the context stays null, which GIO accepts, so the launch is still
    // tried.
    if (GdkDisplay* display = gdk_display_get_default())
        context = adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
    g_autoptr(GError) error = nullptr;
    if (g_app_info_launch_default_for_uri(url.absoluteString().c_str(), context.get(), &error))
        return true;
    m_log.log("Cannot open " + url.absoluteString() + " with the desktop's default handler: " + (error ? error->message : "no reason given"));
    return false;
}

} // namespace gtk
