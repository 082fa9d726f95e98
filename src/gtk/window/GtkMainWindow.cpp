#include "gtk/window/GtkMainWindow.h"

#include "gtk/support/Guard.h"
#include "gtk/window/GtkScreens.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace gtk {

namespace {

constexpr const char* kWindowDidResizeNotification = "WindowDidResizeNotification";

// How long after leaving native full screen, and how many times at most, the
// window puts back the content area it had before (see
// startRestoringWindowedContent).
constexpr gint64 kRestoreWindowMicroseconds = 2 * G_USEC_PER_SEC;
constexpr int kRestoreAttempts = 3;

// The modifiers that make F11 something other than the full-screen key.
constexpr guint kFullScreenKeyModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK;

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
    : m_window(retain(window))
    , m_backend(WindowBackend::create(window))
    , m_contentView(content)
    , m_center(center)
{
    // Until the window is on screen its record is what GTK will ask for.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    m_content = TopLeftRect { x, y, width, height };
    m_reportedSize = base::Size { float(width), float(height) };
    m_contentView.setSize(m_reportedSize);
    m_resizable = gtk_window_get_resizable(window);

    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(window, "map-event", G_CALLBACK(onMap), this);
    g_signal_connect(window, "realize", G_CALLBACK(onRealize), this);
    g_signal_connect(window, "unrealize", G_CALLBACK(onUnrealize), this);
    if (gtk_widget_get_realized(widget()))
        onRealize(widget(), this);
}

MainWindow::~MainWindow()
{
    onUnrealize(widget(), this);
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
}

void MainWindow::setTitle(const std::string& title)
{
    gtk_window_set_title(m_window.get(), title.c_str());
}

std::string MainWindow::title() const
{
    const char* title = gtk_window_get_title(m_window.get());
    return title ? title : "";
}

void MainWindow::setBackgroundColor(const base::Color& color)
{
    GtkStyleContext* style = gtk_widget_get_style_context(widget());
    if (!m_background) {
        m_background = adopt(gtk_css_provider_new());
        gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(m_background.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    std::string css = "window { background-color: " + cssColour(color) + "; background-image: none; }";
    // The text is ours and always parses.
    gtk_css_provider_load_from_data(m_background.get(), css.c_str(), -1, nullptr);
    gtk_widget_queue_draw(widget());
}

float MainWindow::screenHeight() const
{
    return float(screenAreaHeight(gtk_widget_get_display(widget())));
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
    gtk_window_move(m_window.get(), frameArea.x, frameArea.y);
    gtk_window_resize(m_window.get(), content.width, content.height);
    // GTK would send the new geometry to the window system on its next
    // frame; send it now, so that it goes out ahead of any request that
    // follows (a full-screen toggle right after would otherwise reach the
    // window manager first, which would then restore the old frame when the
    // window leaves full screen).
    if (gtk_widget_get_visible(widget())) {
        m_backend->willRequestGeometry();
        gtk_container_check_resize(GTK_CONTAINER(m_window.get()));
    }
    m_contentView.setSize(base::Size { float(content.width), float(content.height) });
    if (display)
        gtk_widget_queue_draw(widget());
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
    }
    gtk_window_fullscreen(m_window.get());
}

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
    if (GdkWindow* gdkWindow = gtk_widget_get_window(widget()))
        gdk_window_resize(gdkWindow, windowed.width, windowed.height);
}

void MainWindow::setShowsResizeIndicator(bool shows)
{
    m_resizable = shows;
    gtk_window_set_resizable(m_window.get(), shows);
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
    return m_backend->frameExtents();
}

gboolean MainWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    return guarded("window configure", FALSE, [&] {
        auto* self = static_cast<MainWindow*>(data);
        if (!self->m_backend->takeConfigureEvent())
            return FALSE;
        // x and y are the content area's top-left corner on the screen.
        self->contentAreaChanged(TopLeftRect { event->x, event->y, event->width, event->height });
        self->restoreWindowedContentIfMoved();
        return FALSE;
    });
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
        else if (self->m_windowedContent)
            self->startRestoringWindowedContent();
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

gboolean MainWindow::onMap(GtkWidget*, GdkEvent*, gpointer self)
{
    return guarded("window map", FALSE, [&] {
        static_cast<MainWindow*>(self)->readContentArea();
        return FALSE;
    });
}

void MainWindow::onRealize(GtkWidget*, gpointer self)
{
    guarded("window realize", [&] {
        auto* window = static_cast<MainWindow*>(self);
        if (!window->m_zoomButton.isEnabled())
            window->applyWindowFunctions();
        window->m_backend->windowRealized();
    });
}

void MainWindow::onUnrealize(GtkWidget*, gpointer self)
{
    guarded("window unrealize", [&] {
        static_cast<MainWindow*>(self)->m_backend->windowUnrealized();
    });
}

void MainWindow::contentAreaChanged(const TopLeftRect& content)
{
    m_content = content;
    m_contentView.setSize(base::Size { float(content.width), float(content.height) });
    notifyIfResized();
}

void MainWindow::readContentArea()
{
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

void MainWindow::updateGeometryHints()
{
    if (m_aspectRatio && m_resizable) {
        GdkGeometry geometry {};
        geometry.min_aspect = geometry.max_aspect = double(m_aspectRatio->width) / double(m_aspectRatio->height);
        gtk_window_set_geometry_hints(m_window.get(), nullptr, &geometry, GDK_HINT_ASPECT);
    } else {
        gtk_window_set_geometry_hints(m_window.get(), nullptr, nullptr, GdkWindowHints(0));
    }
}

void MainWindow::applyWindowFunctions()
{
    GdkWindow* gdkWindow = gtk_widget_get_window(widget());
    if (!gdkWindow)
        return;
    // With GDK_FUNC_ALL set, the other bits name the functions taken away.
    gdk_window_set_functions(gdkWindow, m_zoomButton.isEnabled() ? GDK_FUNC_ALL : GdkWMFunction(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
}

bool MainWindow::windowManagerOffersFullScreen() const
{
    return desktopOffersNativeFullScreen(gtk_widget_get_screen(widget()));
}

} // namespace gtk
