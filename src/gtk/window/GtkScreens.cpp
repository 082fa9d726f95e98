/*
 * Finds the monitor the shell treats as its screen and converts its rectangle from GDK's top-left
 * coordinates. mainScreen tries candidates in turn, then flips the chosen geometry against the
 * height from screenAreaHeight, so both have to come from the same display. The full-screen and
 * Wayland checks depend on the backends GDK was built with.
 */
#include "gtk/window/GtkScreens.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace gtk {

int screenAreaHeight(GdkDisplay* display)
{
    if (!display)
        return 0;
    // Bottom edges are compared, not heights added: monitors at y 0 with height 1080 and y 200
    // with height 1200 give 1400.
    int bottom = 0;
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
            TopLeftRect geometry = monitorGeometry(monitor);
            bottom = std::max(bottom, geometry.y + geometry.height);
        }
    }
    return bottom;
}

TopLeftRect monitorGeometry(GdkMonitor* monitor)
{
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    return TopLeftRect { geometry.x, geometry.y, geometry.width, geometry.height };
}

bool isWaylandDisplay(GdkDisplay* display)
{
#ifdef GDK_WINDOWING_WAYLAND
    return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}

bool desktopOffersNativeFullScreen(GdkScreen* screen)
{
    if (!screen)
        return false;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_SCREEN(screen))
        return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
#endif
    return isWaylandDisplay(gdk_screen_get_display(screen));
}

namespace {

GdkMonitor* monitorOfFocusedWindow(GdkDisplay* display)
{
    GdkMonitor* monitor = nullptr;
    // The list is ours; the windows in it are not.
    g_autoptr(GList) toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !monitor; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
        // A toplevel that is not realized has no GdkWindow and so no monitor to look up.
        if (gdkWindow && gtk_window_is_active(window))
            monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
    }
    return monitor;
}

} // namespace

platform::Screen* MonitorScreenList::mainScreen()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    GdkMonitor* monitor = monitorOfFocusedWindow(display);
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    // GDK may report no primary monitor even when monitors are connected.
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return nullptr;
    // The result points into this list, so the next successful call overwrites the frame seen
    // through an earlier pointer.
    m_screen = MonitorScreen(rectFromTopLeft(monitorGeometry(monitor), float(screenAreaHeight(display))));
    return &m_screen;
}

} // namespace gtk
