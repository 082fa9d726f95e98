// The main window's frames fitted into the work area, and its content kept
// at the aspect ratio (by GTK's hint, or by the window itself where it draws
// its own decorations).

#include "gtk/window/GtkMainWindow.h"

#include <cmath>
#include <utility>

namespace gtk {

// GTK holds a window to its aspect-ratio hint by the size of its GdkWindow,
// decorations and shadow included, which does not keep the content area at
// the ratio. So where the window draws its own decorations, it keeps the
// ratio itself: after each change of size while the user can resize it, the
// content takes the ratio along the side that changed the more (the other
// follows), so that dragging one edge works as well as dragging a corner.
void MainWindow::keepContentAspectRatio()
{
    // GTK's size of the window, its own decorations not included: the
    // allocation lags behind it while the shadow changes.
    int width = 0;
    int height = 0;
    gtk_window_get_size(m_window.get(), &width, &height);
    std::pair<int, int> previous = std::exchange(m_lastWindowSize, std::make_pair(width, height));
    if (!m_aspectRatio || !m_resizable || m_fullScreen || m_fullScreenRequested.value_or(false) || width <= 1 || height <= 1)
        return;
    GdkWindow* gdkWindow = gtk_widget_get_window(widget());
    if (!gdkWindow || (gdk_window_get_state(gdkWindow) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)))
        return;
    double ratio = double(m_aspectRatio->width) / double(m_aspectRatio->height);
    double widthChange = previous.first > 0 ? std::abs(double(width - previous.first)) / previous.first : 0.0;
    double heightChange = previous.second > 0 ? std::abs(double(height - previous.second)) / previous.second : 0.0;
    int keptWidth = width;
    int keptHeight = height;
    if (widthChange >= heightChange)
        keptHeight = int(std::lround(width / ratio));
    else
        keptWidth = int(std::lround(height * ratio));
    if (std::abs(keptWidth - width) <= 1 && std::abs(keptHeight - height) <= 1)
        return;
    m_lastWindowSize = { keptWidth, keptHeight };
    gtk_window_resize(m_window.get(), keptWidth, keptHeight);
}

TopLeftRect MainWindow::fittedFrame(const TopLeftRect& frame) const
{
    GdkDisplay* display = gtk_widget_get_display(widget());
    GdkWindow* gdkWindow = gtk_widget_get_window(widget());
    // The monitor the frame is to be on; where the compositor places the
    // window, the one it is on now.
    GdkMonitor* monitor = nullptr;
    if (m_backend->placesWindows())
        monitor = gdk_display_get_monitor_at_point(display, frame.x + frame.width / 2, frame.y + frame.height / 2);
    else if (gdkWindow)
        monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        return frame;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    TopLeftRect workArea { area.x, area.y, area.width, area.height };
    if (!m_backend->placesWindows()) {
        // Only the size counts: measure it where the frame is.
        workArea.x = frame.x;
        workArea.y = frame.y;
    }
    std::optional<AspectRatio> ratio;
    if (m_aspectRatio)
        ratio = lowestTerms(int(std::lround(m_aspectRatio->width)), int(std::lround(m_aspectRatio->height)));
    return fitFrameInsideArea(frame, frameExtents(), workArea, ratio);
}

void MainWindow::updateGeometryHints()
{
    // Where the window draws its own decorations it keeps the ratio itself
    // (see keepContentAspectRatio).
    if (m_aspectRatio && m_resizable && !drawsOwnDecorations()) {
        GdkGeometry geometry {};
        geometry.min_aspect = geometry.max_aspect = double(m_aspectRatio->width) / double(m_aspectRatio->height);
        gtk_window_set_geometry_hints(m_window.get(), nullptr, &geometry, GDK_HINT_ASPECT);
    } else {
        gtk_window_set_geometry_hints(m_window.get(), nullptr, nullptr, GdkWindowHints(0));
    }
}

} // namespace gtk
