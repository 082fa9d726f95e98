/*
 * Asks Xlib for a window's area: its own origin (0, 0) is translated into root-window coordinates,
 * and width and height are stored only when XGetWindowAttributes succeeds, otherwise staying as
 * constructed.
 */
#include "support/XWindowArea.h"

#include <gdk/gdkx.h>

namespace testsupport {

gtk::TopLeftRect xWindowArea(GdkWindow* window)
{
    if (!window || !GDK_IS_X11_WINDOW(window))
        return {};
    Display* display = GDK_WINDOW_XDISPLAY(window);
    ::Window child;
    gtk::TopLeftRect area;
    XTranslateCoordinates(display, GDK_WINDOW_XID(window), DefaultRootWindow(display), 0, 0, &area.x, &area.y, &child);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, GDK_WINDOW_XID(window), &attributes)) {
        area.width = attributes.width;
        area.height = attributes.height;
    }
    return area;
}

} // namespace testsupport
