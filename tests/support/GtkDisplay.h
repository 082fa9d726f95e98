#pragma once

#include "support/Xvfb.h"

namespace testsupport {

// Points GTK at `server` (DISPLAY, GDK's X11 backend, no accessibility bus)
// and opens the display; false when it cannot. GTK opens one display for
// the life of the program, so this is done once, before any widget.
bool openGtkDisplay(const XvfbServer& server);

} // namespace testsupport
