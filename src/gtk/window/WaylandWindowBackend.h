#pragma once

// The main window's backend on Wayland.
//
// Decorations: a Wayland window draws its own (GTK's title bar and, while
// windowed, a shadow around it), inside its GdkWindow. So the GdkWindow is
// not the content area, and its configure events say nothing of it: the
// content area is the content view's allocation, and the decorations are
// what the window's other visible children (the title bar) add around it;
// the shadow is no part of the frame. In full screen GTK hides the title bar
// and the shadow, and the content area is the whole window.
//
// Placement: a Wayland client cannot place its own window (the compositor
// does), nor learn where it is, nor which part of the monitor the desktop's
// panels take. Sizes still hold.

#include "gtk/window/WindowBackend.h"

#include <memory>

namespace gtk {

// The Wayland variant for `window`; null when its display is not a Wayland
// display (or GDK was built without Wayland).
std::unique_ptr<WindowBackend> createWaylandWindowBackend(GtkWindow* window);

} // namespace gtk
