#pragma once

// Screens on GDK monitors, and the height that converts GDK's top-left
// coordinates into the shell's lower-left ones.
//
// The shell's coordinate origin is the lower-left corner of the whole screen
// area: the smallest rectangle, from GDK's origin (0, 0), that holds every
// monitor. On X11 that is the root window as far as monitors cover it; with a
// single monitor it is that monitor, whose frame is then (0, 0, width, height).

#include "gtk/window/GtkCoordinates.h"
#include "platform/Screen.h"

#include <gtk/gtk.h>

namespace gtk {

// The height of the screen area of `display`: the lowest bottom edge of its
// monitors, in GDK's coordinates. 0 when it has no monitor.
int screenAreaHeight(GdkDisplay* display);

// A monitor's geometry, as GDK has it.
TopLeftRect monitorGeometry(GdkMonitor* monitor);

// Whether `display` is a Wayland display.
bool isWaylandDisplay(GdkDisplay* display);

// Whether the desktop offers native full screen for windows on `screen`:
// on X11 when the window manager lists _NET_WM_STATE_FULLSCREEN in
// _NET_SUPPORTED, on Wayland always, elsewhere never.
bool desktopOffersNativeFullScreen(GdkScreen* screen);

// One monitor, as it was when the screen list was asked.
class MonitorScreen final : public platform::Screen {
public:
    explicit MonitorScreen(const base::Rect& frame = {})
        : m_frame(frame)
    {
    }
    base::Rect frame() const override { return m_frame; }

private:
    base::Rect m_frame;
};

class MonitorScreenList final : public platform::ScreenList {
public:
    // The monitor of the window that has keyboard focus, else the primary
    // monitor, else the first one; null when the display has no monitor.
    platform::Screen* mainScreen() override;

private:
    MonitorScreen m_screen;
};

} // namespace gtk
