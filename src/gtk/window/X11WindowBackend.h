#pragma once

// The main window's backend on X11.
//
// Decorations: the window manager publishes them in the window's
// _NET_FRAME_EXTENTS property (left, right, top, bottom).
//
// Configure events: a resize is carried out on the next frame of the main
// loop and confirmed by the X server later still, so a ConfigureNotify that
// the X server sent before it had seen the last geometry request describes
// the window as it was. Each request's sequence number is noted as it goes
// out (NextRequest), each ConfigureNotify's as it arrives (a GDK event
// filter), and GDK's configure event for it is believed only when it came
// after the request.

#include "gtk/window/WindowBackend.h"

#include <memory>

namespace gtk {

// The X11 variant for `window`; null when its display is not an X11 display
// (or GDK was built without X11).
std::unique_ptr<WindowBackend> createX11WindowBackend(GtkWindow* window);

} // namespace gtk
