// The main window's record of its content area: what the window system
// reports (configure events, the content view's allocation, the GdkWindow
// itself) and the delegate's resize notification.

#include "gtk/window/GtkMainWindow.h"

#include "gtk/support/Guard.h"

namespace gtk {

namespace {

constexpr const char* kWindowDidResizeNotification = "WindowDidResizeNotification";

} // namespace

gboolean MainWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    return guarded("window configure", FALSE, [&] {
        auto* self = static_cast<MainWindow*>(data);
        if (!self->m_backend->takeConfigureEvent())
            return FALSE;
        // The GdkWindow is the content area only where the window manager
        // draws the decorations.
        // x and y are the content area's top-left corner on the screen.
        self->contentAreaChanged(TopLeftRect { event->x, event->y, event->width, event->height });
        self->restoreWindowedContentIfMoved();
        return FALSE;
    });
}

gboolean MainWindow::onMap(GtkWidget*, GdkEvent*, gpointer self)
{
    return guarded("window map", FALSE, [&] {
        static_cast<MainWindow*>(self)->readContentArea();
        return FALSE;
    });
}

void MainWindow::contentAreaChanged(const TopLeftRect& content)
{
    m_content = content;
    m_contentView.setSize(base::Size { float(content.width), float(content.height) });
    notifyIfResized();
}

void MainWindow::onContentAllocate(GtkWidget*, GdkRectangle*, gpointer data)
{
    guarded("content allocation", [&] {
        auto* self = static_cast<MainWindow*>(data);
        // Taken once the allocation is over: the views placed anew then
        // get their own allocation in the same frame.
        if (self->drawsOwnDecorations() && !self->m_allocationIdle)
            self->m_allocationIdle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, takeContentAllocation, self, nullptr);
    });
}

gboolean MainWindow::takeContentAllocation(gpointer data)
{
    return guarded("content allocation", gboolean(G_SOURCE_REMOVE), [&]() -> gboolean {
        auto* self = static_cast<MainWindow*>(data);
        self->m_allocationIdle = 0;
        std::optional<TopLeftRect> content = self->allocatedContentArea();
        if (!content)
            return G_SOURCE_REMOVE;
        self->contentAreaChanged(*content);
        if (self->m_restoreOnAllocation && !self->m_fullScreen)
            self->restoreWindowedSize();
        else
            self->keepContentAspectRatio();
        return G_SOURCE_REMOVE;
    });
}

std::optional<TopLeftRect> MainWindow::allocatedContentArea() const
{
    GdkWindow* gdkWindow = gtk_widget_get_window(widget());
    GtkWidget* layout = GTK_WIDGET(m_contentView.layout());
    if (!gdkWindow || !gtk_widget_get_realized(layout))
        return std::nullopt;
    GtkAllocation allocation;
    gtk_widget_get_allocation(layout, &allocation);
    if (allocation.width <= 1 && allocation.height <= 1)
        return std::nullopt;
    // The allocation is measured from the GdkWindow's corner, shadow
    // included.
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdkWindow, &x, &y);
    return TopLeftRect { x + allocation.x, y + allocation.y, allocation.width, allocation.height };
}

void MainWindow::readContentArea()
{
    if (drawsOwnDecorations()) {
        if (std::optional<TopLeftRect> content = allocatedContentArea())
            contentAreaChanged(*content);
        return;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(widget());
    if (!gdkWindow)
        return;
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdkWindow, &x, &y);
    contentAreaChanged(TopLeftRect { x, y, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow) });
}

void MainWindow::notifyIfResized()
{
    base::Size size { float(m_content.width), float(m_content.height) };
    if (size == m_reportedSize)
        return;
    m_reportedSize = size;
    if (m_delegate)
        m_delegate->windowDidResize(base::Notification { kWindowDidResizeNotification, static_cast<const platform::Window*>(this) });
}

} // namespace gtk
