/*
 * Derives the decoration sizes of a Wayland window from the allocations of its child widgets,
 * measured afresh at each call. The factory at the end hands out this backend only for a Wayland
 * display and null otherwise, on which WindowBackend::create goes on to its plain variant. The
 * window pointer is the only state, so the realize, unrealize and request hooks have nothing to
 * do.
 */
#include "gtk/window/WaylandWindowBackend.h"

#include <gdk/gdk.h>

#ifdef GDK_WINDOWING_WAYLAND

#include <gdk/gdkwayland.h>

#include <algorithm>

namespace gtk {

namespace {

class WaylandWindowBackend final : public WindowBackend {
public:
    explicit WaylandWindowBackend(GtkWindow* window)
        : m_window(window)
    {
    }

    FrameExtents frameExtents() const override;
    void willRequestGeometry() override { }
    // The sizes in configure events are the GdkWindow's, decorations and
    // shadow included: none of them is the content area's.
    bool takeConfigureEvent() override { return false; }
    Decorations decorations() const override { return Decorations::DrawnByWindow; }
    bool placesWindows() const override { return false; }
    void windowRealized() override { }
    void windowUnrealized() override { }

private:
    GtkWindow* m_window;
};

struct FrameUnion {
    GtkWidget* content;
    GdkRectangle frame;
    bool any;
};

void addVisibleChild(GtkWidget* child, gpointer data)
{
    auto* frame = static_cast<FrameUnion*>(data);
    // The content's area already starts the union, so only other children that are really shown
    // may widen it.
    if (child == frame->content || !gtk_widget_get_visible(child) || !gtk_widget_get_child_visible(child))
        return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(child, &allocation);
    // GTK gives a widget that was never laid out a 1 by 1 allocation at (-1, -1). Joined in, it
    // would push the frame's left and top edges outwards.
    if (allocation.width <= 1 && allocation.height <= 1)
        return;
    gdk_rectangle_union(&frame->frame, &allocation, &frame->frame);
    frame->any = true;
}

FrameExtents WaylandWindowBackend::frameExtents() const
{
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(m_window));
    if (!content || !gtk_widget_get_realized(GTK_WIDGET(m_window)))
        return {};
    GtkAllocation contentArea;
    gtk_widget_get_allocation(content, &contentArea);
    // The window's internal children (its title bar) count too: forall, not
    // foreach. Their allocations share the content's coordinates.
    FrameUnion frame { content, contentArea, false };
    gtk_container_forall(GTK_CONTAINER(m_window), addVisibleChild, &frame);
    if (!frame.any)
        return {};
    // In the order left, right, top, bottom. With a title bar of 800 by 37 at (0, 0) and content
    // of 800 by 600 at (0, 37), the union is 800 by 637 at (0, 0), which gives 0, 0, 37 and 637 -
    // 37 - 600 = 0.
    return FrameExtents {
        std::max(0, contentArea.x - frame.frame.x),
        std::max(0, frame.frame.x + frame.frame.width - contentArea.x - contentArea.width),
        std::max(0, contentArea.y - frame.frame.y),
        std::max(0, frame.frame.y + frame.frame.height - contentArea.y - contentArea.height),
    };
}

} // namespace

std::unique_ptr<WindowBackend> createWaylandWindowBackend(GtkWindow* window)
{
    if (!GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))))
        return nullptr;
    return std::make_unique<WaylandWindowBackend>(window);
}

} // namespace gtk

#else

namespace gtk {

std::unique_ptr<WindowBackend> createWaylandWindowBackend(GtkWindow*)
{
    return nullptr;
}

} // namespace gtk

#endif
