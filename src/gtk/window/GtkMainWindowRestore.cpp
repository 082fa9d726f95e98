// The main window's windowed content put back when it leaves native full
// screen, where the window system would give it another size.

#include "gtk/window/GtkMainWindow.h"

#include <utility>

namespace gtk {

namespace {

// How long after leaving native full screen, and how many times at most, the
// window puts back the content area it had before (see
// startRestoringWindowedContent).
constexpr gint64 kRestoreWindowMicroseconds = 2 * G_USEC_PER_SEC;
constexpr int kRestoreAttempts = 3;

} // namespace

// Window managers put a window that leaves full screen back to the frame
// they recorded before it entered; when a resize of the window was still on
// its way then, that is not the frame the window had asked for, and the
// restore can even arrive after the window has set its own frame again. For
// a short while after leaving, every size that differs from the content area
// the window had before full screen is put right.
void MainWindow::startRestoringWindowedContent()
{
    m_restoreUntil = g_get_monotonic_time() + kRestoreWindowMicroseconds;
    m_restoreAttempts = kRestoreAttempts;
    restoreWindowedContentIfMoved();
}

void MainWindow::restoreWindowedContentIfMoved()
{
    // Only while a restore is under way: before the window has entered
    // full screen the content area is still changing on its way there.
    // GTK itself gives a window that draws its own decorations back its
    // size, and the compositor has no frame of its own to restore.
    if (!m_windowedContent || m_fullScreen || m_restoreUntil == 0 || drawsOwnDecorations())
        return;
    if (m_restoreAttempts <= 0 || g_get_monotonic_time() > m_restoreUntil) {
        m_windowedContent.reset();
        m_restoreUntil = 0;
        return;
    }
    TopLeftRect windowed = *m_windowedContent;
    // Window managers were seen to put the window back a decoration's
    // width and height further down and right, too.
    if (windowed == m_content)
        return;
    --m_restoreAttempts;
    // The decorations it had then: the window manager may not have
    // published the windowed ones again yet.
    applyFrame(frameAroundContent(windowed, m_windowedExtents), m_windowedExtents, true);
    // GTK sends nothing when the size asked for is the one it asked for
    // last, and that is the case here: ask the window system directly.
    if (GdkWindow* gdkWindow = gtk_widget_get_window(widget()))
        gdk_window_resize(gdkWindow, windowed.width, windowed.height);
}

// Leaving full screen, GDK gives a window that draws its own decorations the
// size it has recorded for it, and it returns to that size whenever the
// compositor leaves the size to the window, as weston does when the user
// starts to resize it. What it has recorded is wrong twice over: the size
// the window had when it went full screen, which at start-up is the
// interface file's (the windowed size set just before has not reached the
// GdkWindow yet: GDK waits for the compositor's first configure), or the
// size GTK asked for during full screen, without the title bar. A size
// asked of the GdkWindow itself during full screen is what GDK records, as
// the window's geometry (title bar included, shadow not): so just before
// leaving, the window asks for the frame it had before full screen. Its
// first windowed frame is then the right one, which matters where the
// compositor places the window only then (weston keeps it inside the work
// area at that frame's size).
void MainWindow::recordWindowedSizeForLeavingFullScreen()
{
    GdkWindow* gdkWindow = gtk_widget_get_window(widget());
    if (!m_windowedContent || !gdkWindow || !(gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_FULLSCREEN))
        return;
    TopLeftRect frame = frameAroundContent(*m_windowedContent, m_windowedExtents);
    gdk_window_resize(gdkWindow, frame.width, frame.height);
}

// Where the window still comes out of full screen at another size (the
// compositor left full screen on its own, or set a size of its own), it gets
// the content size it had been given once it has its windowed allocation.
// GTK would not send a size it asked for last again, so the GdkWindow is
// resized directly, decorations and shadow added as the allocation shows
// them now.
void MainWindow::restoreWindowedSize()
{
    m_restoreOnAllocation = false;
    std::optional<TopLeftRect> windowed = std::exchange(m_windowedContent, std::nullopt);
    GdkWindow* gdkWindow = gtk_widget_get_window(widget());
    if (!windowed || !gdkWindow || (windowed->width == m_content.width && windowed->height == m_content.height))
        return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(m_contentView.layout()), &allocation);
    int decorationWidth = gdk_window_get_width(gdkWindow) - allocation.width;
    int decorationHeight = gdk_window_get_height(gdkWindow) - allocation.height;
    gtk_window_resize(m_window.get(), windowed->width, windowed->height);
    gdk_window_resize(gdkWindow, windowed->width + decorationWidth, windowed->height + decorationHeight);
}

} // namespace gtk
