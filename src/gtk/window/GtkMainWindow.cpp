#include "gtk/window/GtkMainWindow.h"

#include "gtk/window/GtkScreens.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace gtk {

namespace {

constexpr const char* kWindowDidResizeNotification = "WindowDidResizeNotification";

int colourByte(float component)
{
    return int(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
}

// CSS text for `color`, independent of the locale's decimal separator.
std::string cssColour(const base::Color& color)
{
    char alpha[32];
    auto result = std::to_chars(alpha, alpha + sizeof alpha, double(std::clamp(color.alpha, 0.0f, 1.0f)), std::chars_format::fixed, 3);
    return "rgba(" + std::to_string(colourByte(color.red)) + "," + std::to_string(colourByte(color.green)) + ","
        + std::to_string(colourByte(color.blue)) + "," + std::string(alpha, result.ptr) + ")";
}

} // namespace

void ZoomButton::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_window.applyWindowFunctions();
}

MainWindow::MainWindow(GtkWindow* window, GtkLayout* content, base::NotificationCenter& center)
    : m_window(GTK_WINDOW(g_object_ref(window)))
    , m_contentView(content)
    , m_center(center)
{
    // Until the window is on screen its record is what GTK will ask for.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(m_window, &x, &y);
    gtk_window_get_size(m_window, &width, &height);
    m_content = TopLeftRect { x, y, width, height };
    m_reportedSize = base::Size { float(width), float(height) };
    m_contentView.setSize(m_reportedSize);
    m_resizable = gtk_window_get_resizable(m_window);

    g_signal_connect(m_window, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(onWindowState), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(m_window, "map-event", G_CALLBACK(onMap), this);
    g_signal_connect(m_window, "realize", G_CALLBACK(onRealize), this);
    g_signal_connect(m_window, "unrealize", G_CALLBACK(onUnrealize), this);
    if (gtk_widget_get_realized(GTK_WIDGET(m_window)))
        onRealize(GTK_WIDGET(m_window), this);
}

MainWindow::~MainWindow()
{
    onUnrealize(GTK_WIDGET(m_window), this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    if (m_background)
        g_object_unref(m_background);
    g_object_unref(m_window);
}

void MainWindow::setTitle(const std::string& title)
{
    gtk_window_set_title(m_window, title.c_str());
}

std::string MainWindow::title() const
{
    const char* title = gtk_window_get_title(m_window);
    return title ? title : "";
}

void MainWindow::setBackgroundColor(const base::Color& color)
{
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(m_window));
    if (!m_background) {
        m_background = gtk_css_provider_new();
        gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(m_background), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    std::string css = "window { background-color: " + cssColour(color) + "; background-image: none; }";
    gtk_css_provider_load_from_data(m_background, css.c_str(), -1, nullptr);
    gtk_widget_queue_draw(GTK_WIDGET(m_window));
}

float MainWindow::screenHeight() const
{
    return float(screenAreaHeight(gtk_widget_get_display(GTK_WIDGET(m_window))));
}

base::Rect MainWindow::frame() const
{
    return rectFromTopLeft(frameAroundContent(m_content, frameExtents()), screenHeight());
}

void MainWindow::setFrame(const base::Rect& frame, bool display, bool)
{
    // The change is never animated: the window takes the new frame at once.
    TopLeftRect frameArea = topLeftFromRect(frame, screenHeight());
    TopLeftRect content = contentInsideFrame(frameArea, frameExtents());
    content.width = std::max(content.width, 1);
    content.height = std::max(content.height, 1);
    m_content = content;
    // With the default north-west gravity the window manager puts the
    // frame's top-left corner where gtk_window_move says, and the size is
    // the content area's.
    gtk_window_move(m_window, frameArea.x, frameArea.y);
    gtk_window_resize(m_window, content.width, content.height);
    // GTK would send the new geometry to the window system on its next
    // frame; send it now, so that it goes out ahead of any request that
    // follows (a full-screen toggle right after would otherwise reach the
    // window manager first, which would then restore the old frame when the
    // window leaves full screen).
    if (gtk_widget_get_visible(GTK_WIDGET(m_window))) {
#ifdef GDK_WINDOWING_X11
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window));
        if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) {
            m_requestSerial = NextRequest(GDK_WINDOW_XDISPLAY(gdkWindow));
            m_hasRequestSerial = true;
        }
#endif
        gtk_container_check_resize(GTK_CONTAINER(m_window));
    }
    m_contentView.setSize(base::Size { float(content.width), float(content.height) });
    if (display)
        gtk_widget_queue_draw(GTK_WIDGET(m_window));
    notifyIfResized();
}

base::Rect MainWindow::frameRectForContentRect(const base::Rect& contentRect) const
{
    return gtk::frameRectForContentRect(contentRect, frameExtents());
}

void MainWindow::setContentAspectRatio(base::Size ratio)
{
    if (ratio.width > 0 && ratio.height > 0)
        m_aspectRatio = ratio;
    else
        m_aspectRatio.reset();
    updateGeometryHints();
}

void MainWindow::toggleFullScreen(const void*)
{
    bool offered = windowManagerOffersFullScreen();
    if (m_fullScreenRequested.value_or(m_fullScreen)) {
        if (offered)
            m_fullScreenRequested = false;
        gtk_window_unfullscreen(m_window);
        return;
    }
    if (!(m_collectionBehavior & platform::WindowCollectionBehaviorFullScreenPrimary))
        return;
    if (m_delegate) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window));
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
    }
    gtk_window_fullscreen(m_window);
}

// Window managers put a window that leaves full screen back to the frame
// they recorded before it entered; when a resize of the window was still on
// its way then, that is not the frame the window had asked for, and the
// restore can even arrive after the window has set its own frame again. For
// a short while after leaving, every size that differs from the content area
// the window had before full screen is put right.
void MainWindow::startRestoringWindowedContent()
{
    constexpr gint64 kRestoreWindowMicroseconds = 2 * G_USEC_PER_SEC;
    m_restoreUntil = g_get_monotonic_time() + kRestoreWindowMicroseconds;
    m_restoreAttempts = 3;
    restoreWindowedContentIfMoved();
}

void MainWindow::restoreWindowedContentIfMoved()
{
    // Only while a restore is under way: before the window has entered
    // full screen the content area is still changing on its way there.
    if (!m_windowedContent || m_fullScreen || m_restoreUntil == 0)
        return;
    if (m_restoreAttempts <= 0 || g_get_monotonic_time() > m_restoreUntil) {
        m_windowedContent.reset();
        m_restoreUntil = 0;
        return;
    }
    TopLeftRect windowed = *m_windowedContent;
    if (windowed.width == m_content.width && windowed.height == m_content.height)
        return;
    --m_restoreAttempts;
    setFrame(rectFromTopLeft(frameAroundContent(windowed, frameExtents()), screenHeight()), true, false);
    // GTK sends nothing when the size asked for is the one it asked for
    // last, and that is the case here: ask the window system directly.
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window)))
        gdk_window_resize(gdkWindow, windowed.width, windowed.height);
}

void MainWindow::setShowsResizeIndicator(bool shows)
{
    m_resizable = shows;
    gtk_window_set_resizable(m_window, shows);
    updateGeometryHints();
}

platform::Button* MainWindow::standardWindowButton(platform::WindowButton kind)
{
    if (kind == platform::WindowButton::Zoom)
        return &m_zoomButton;
    return nullptr;
}

FrameExtents MainWindow::frameExtents() const
{
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow))
        return {};
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    int status = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdkWindow), property, 0, 4, False,
        XA_CARDINAL, &type, &format, &count, &remaining, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    FrameExtents extents;
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
        // Format-32 properties come back as an array of long.
        const long* values = reinterpret_cast<const long*>(data);
        extents = FrameExtents { int(values[0]), int(values[1]), int(values[2]), int(values[3]) };
    }
    if (data)
        XFree(data);
    return extents;
#else
    return {};
#endif
}

gboolean MainWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    auto* self = static_cast<MainWindow*>(data);
    if (!self->m_configureSerials.empty()) {
        unsigned long serial = self->m_configureSerials.front();
        self->m_configureSerials.pop_front();
        // Sequence numbers wrap around; compare their distance.
        if (self->m_hasRequestSerial && long(serial - self->m_requestSerial) < 0)
            return FALSE;
    }
    // x and y are the content area's top-left corner on the screen.
    self->contentAreaChanged(TopLeftRect { event->x, event->y, event->width, event->height });
    self->restoreWindowedContentIfMoved();
    return FALSE;
}

GdkFilterReturn MainWindow::filterXEvent(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
#ifdef GDK_WINDOWING_X11
    auto* self = static_cast<MainWindow*>(data);
    auto* event = static_cast<XEvent*>(xevent);
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(self->m_window));
    if (event->type == ConfigureNotify && gdkWindow && event->xconfigure.window == GDK_WINDOW_XID(gdkWindow))
        self->m_configureSerials.push_back(event->xconfigure.serial);
#else
    (void)xevent;
    (void)data;
#endif
    return GDK_FILTER_CONTINUE;
}

gboolean MainWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* self = static_cast<MainWindow*>(data);
    if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN))
        return FALSE;
    bool fullScreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    self->m_fullScreen = fullScreen;
    if (self->m_fullScreenRequested == fullScreen)
        self->m_fullScreenRequested.reset();
    // The content area may have been resized before this event; make sure
    // the observers see the size the window has now.
    self->readContentArea();
    if (fullScreen)
        self->m_restoreUntil = 0;
    else if (self->m_windowedContent)
        self->startRestoringWindowedContent();
    self->m_center.postNotification(fullScreen ? platform::WindowDidEnterFullScreenNotification : platform::WindowDidExitFullScreenNotification,
        static_cast<const platform::Window*>(self));
    return FALSE;
}

gboolean MainWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self)
{
    // F11 is the user's own full-screen control, whichever way the course
    // went full screen; the notifications tell the controller.
    constexpr guint modifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK;
    if (event->keyval == GDK_KEY_F11 && !(event->state & modifiers)) {
        static_cast<MainWindow*>(self)->toggleFullScreen(nullptr);
        return TRUE;
    }
    return FALSE;
}

gboolean MainWindow::onMap(GtkWidget*, GdkEvent*, gpointer self)
{
    static_cast<MainWindow*>(self)->readContentArea();
    return FALSE;
}

void MainWindow::onRealize(GtkWidget*, gpointer self)
{
    auto* window = static_cast<MainWindow*>(self);
    if (!window->m_zoomButton.isEnabled())
        window->applyWindowFunctions();
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window->m_window));
    if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow) && !window->m_filtering) {
        gdk_window_add_filter(gdkWindow, filterXEvent, window);
        window->m_filtering = true;
    }
#endif
}

void MainWindow::onUnrealize(GtkWidget*, gpointer self)
{
    auto* window = static_cast<MainWindow*>(self);
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window->m_window));
    if (window->m_filtering && gdkWindow)
        gdk_window_remove_filter(gdkWindow, filterXEvent, window);
    window->m_filtering = false;
    window->m_configureSerials.clear();
}

void MainWindow::contentAreaChanged(const TopLeftRect& content)
{
    m_content = content;
    m_contentView.setSize(base::Size { float(content.width), float(content.height) });
    notifyIfResized();
}

void MainWindow::readContentArea()
{
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window));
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

void MainWindow::updateGeometryHints()
{
    if (m_aspectRatio && m_resizable) {
        GdkGeometry geometry {};
        geometry.min_aspect = geometry.max_aspect = double(m_aspectRatio->width) / double(m_aspectRatio->height);
        gtk_window_set_geometry_hints(m_window, nullptr, &geometry, GDK_HINT_ASPECT);
    } else {
        gtk_window_set_geometry_hints(m_window, nullptr, nullptr, GdkWindowHints(0));
    }
}

void MainWindow::applyWindowFunctions()
{
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!gdkWindow)
        return;
    // With GDK_FUNC_ALL set, the other bits name the functions taken away.
    gdk_window_set_functions(gdkWindow, m_zoomButton.isEnabled() ? GDK_FUNC_ALL : GdkWMFunction(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
}

bool MainWindow::windowManagerOffersFullScreen() const
{
    return desktopOffersNativeFullScreen(gtk_widget_get_screen(GTK_WIDGET(m_window)));
}

} // namespace gtk
