#pragma once

// What the main window needs to know of its window that GDK does not say
// the same way on every window system: the decorations around the content
// area and who draws them, which configure events come too late to be
// believed, and whether the window may place itself. Each GDK backend that
// needs more than GDK's own calls has a variant of its own beside this file
// (X11WindowBackend, WaylandWindowBackend); every other one gets the plain
// variant, which has no decorations, believes every configure event and
// places its window.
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

    // Who draws the decorations: the window manager, around the window's
    // GdkWindow (which is then the content area), or the window itself,
    // inside its GdkWindow (whose configure events then do not tell the
    // content area; the content view's allocation does).
    enum class Decorations {
        DrawnByWindowManager,
        DrawnByWindow,
    };
    virtual Decorations decorations() const = 0;

    // The decorations around the content area; none while the window has
    // none (not framed yet, or in full screen).
    virtual FrameExtents frameExtents() const = 0;

    // Whether the window system lets a window choose its own position.
    virtual bool placesWindows() const = 0;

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
