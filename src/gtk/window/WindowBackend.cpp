#include "gtk/window/WindowBackend.h"

#include "gtk/window/WaylandWindowBackend.h"
#include "gtk/window/X11WindowBackend.h"

namespace gtk {

namespace {

// A window system that says nothing of decorations and sends no configure
// event that is out of date.
class PlainWindowBackend final : public WindowBackend {
public:
    Decorations decorations() const override { return Decorations::DrawnByWindowManager; }
    FrameExtents frameExtents() const override { return {}; }
    bool placesWindows() const override { return true; }
    void willRequestGeometry() override { }
    bool takeConfigureEvent() override { return true; }
    void windowRealized() override { }
    void windowUnrealized() override { }
};

} // namespace

std::unique_ptr<WindowBackend> WindowBackend::create(GtkWindow* window)
{
    if (std::unique_ptr<WindowBackend> x11 = createX11WindowBackend(window))
        return x11;
    if (std::unique_ptr<WindowBackend> wayland = createWaylandWindowBackend(window))
        return wayland;
    return std::make_unique<PlainWindowBackend>();
}

} // namespace gtk
