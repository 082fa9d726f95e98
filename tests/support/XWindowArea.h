#pragma once

#include "gtk/window/GtkCoordinates.h"

#include <gdk/gdk.h>

namespace testsupport {

// Asks the X server (not GDK, whose figures can be older or newer) where
// `window` is: its top-left corner on the screen and its size, in pixels.
// All zero for a window that is not on an X display.
gtk::TopLeftRect xWindowArea(GdkWindow* window);

} // namespace testsupport
