#pragma once

// What the main window needs to know of its window that GDK does not say
// the same way on every window system: the window manager's decorations
// around the content area, and which configure events come too late to be
// believed. Each GDK backend that needs more than GDK's own calls has a
// variant of its own beside this file (X11WindowBackend); every other one
// gets the plain variant, which has no decorations and believes every
// configure event.
//
// The main window calls these in this order: windowRealized once its
// GdkWindow exists, willRequestGeometry just before it sends a new frame to
// the window system, takeConfigureEvent for each configure event that GDK
// delivers, and windowUnrealized before the GdkWindow goes.

#include "gtk/window/GtkCoordinates.h"

#include <gtk/gtk.h>

#include <memory>

namespace gtk {

class WindowBackend {
public:
    // The variant for the display that `window` is on. `window` must
    // outlive the result.
    static std::unique_ptr<WindowBackend> create(GtkWindow* window);

    virtual ~WindowBackend() = default;

    // The decorations around the content area as the window manager
    // publishes them; none while it has not framed the window.
    virtual FrameExtents frameExtents() const = 0;

    // The window is about to send the frame it has just set.
    virtual void willRequestGeometry() = 0;

    // Whether the configure event that GDK delivers now describes the
    // window as it is; false when the window system sent it before it had
    // seen the last geometry request, so that it describes the window as it
    // was before.
    virtual bool takeConfigureEvent() = 0;

    virtual void windowRealized() = 0;
    virtual void windowUnrealized() = 0;
};

} // namespace gtk
