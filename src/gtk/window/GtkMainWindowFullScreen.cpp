// The main window's native full screen: entering and leaving it, the
// window-state events that confirm it, and F11.

#include "gtk/window/GtkMainWindow.h"

#include "gtk/support/Guard.h"
#include "gtk/window/GtkScreens.h"

namespace gtk {

namespace {

// The modifiers that make F11 something other than the full-screen key.
constexpr guint kFullScreenKeyModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK;

} // namespace

void MainWindow::toggleFullScreen(const void*)
{
    bool offered = windowManagerOffersFullScreen();
    if (m_fullScreenRequested.value_or(m_fullScreen)) {
        if (offered)
            m_fullScreenRequested = false;
        if (drawsOwnDecorations())
            recordWindowedSizeForLeavingFullScreen();
        gtk_window_unfullscreen(m_window.get());
        return;
    }
    if (!(m_collectionBehavior & platform::WindowCollectionBehaviorFullScreenPrimary))
        return;
    if (m_delegate) {
        GdkDisplay* display = gtk_widget_get_display(widget());
        GdkWindow* gdkWindow = gtk_widget_get_window(widget());
        GdkMonitor* monitor = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow) : gdk_display_get_primary_monitor(display);
        base::Size proposed { float(m_content.width), float(m_content.height) };
        if (monitor) {
            TopLeftRect geometry = monitorGeometry(monitor);
            proposed = base::Size { float(geometry.width), float(geometry.height) };
        }
        m_delegate->windowWillUseFullScreenContentSize(*this, proposed);
    }
    // Without a window manager that offers it nothing would ever confirm
    // the request, so none is recorded.
    if (offered) {
        m_fullScreenRequested = true;
        m_windowedContent = m_content;
        m_windowedExtents = frameExtents();
    }
    updateGeometryHints();
    gtk_window_fullscreen(m_window.get());
}

gboolean MainWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    return guarded("window state", FALSE, [&] {
        auto* self = static_cast<MainWindow*>(data);
        if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN))
            return FALSE;
        bool fullScreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
        self->m_fullScreen = fullScreen;
        if (self->m_fullScreenRequested == fullScreen)
            self->m_fullScreenRequested.reset();
        // The content area may have been resized before this event; make
        // sure the observers see the size the window has now.
        self->readContentArea();
        if (fullScreen)
            self->m_restoreUntil = 0;
        else if (self->m_windowedContent && self->drawsOwnDecorations())
            self->m_restoreOnAllocation = true;
        else if (self->m_windowedContent)
            self->startRestoringWindowedContent();
        self->updateGeometryHints();
        self->m_center.postNotification(fullScreen ? platform::WindowDidEnterFullScreenNotification : platform::WindowDidExitFullScreenNotification,
            static_cast<const platform::Window*>(self));
        return FALSE;
    });
}

gboolean MainWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self)
{
    return guarded("window key press", gboolean(FALSE), [&]() -> gboolean {
        // F11 is the user's own full-screen control, whichever way the
        // course went full screen; the notifications tell the controller.
        if (event->keyval == GDK_KEY_F11 && !(event->state & kFullScreenKeyModifiers)) {
            static_cast<MainWindow*>(self)->toggleFullScreen(nullptr);
            return TRUE;
        }
        return FALSE;
    });
}

bool MainWindow::windowManagerOffersFullScreen() const
{
    return desktopOffersNativeFullScreen(gtk_widget_get_screen(widget()));
}

} // namespace gtk
