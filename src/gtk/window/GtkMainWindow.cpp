#include "gtk/window/GtkMainWindow.h"

#include "gtk/support/Guard.h"
#include "gtk/window/GtkScreens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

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
    g_signal_connect(content, "size-allocate", G_CALLBACK(onContentAllocate), this);
    if (gtk_widget_get_realized(widget()))
        onRealize(widget(), this);
}

MainWindow::~MainWindow()
{
    onUnrealize(widget(), this);
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
    g_signal_handlers_disconnect_by_data(m_contentView.layout(), this);
    if (m_allocationIdle)
        g_source_remove(m_allocationIdle);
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
    if (m_resizable)
        frameArea = fittedFrame(frameArea);
    applyFrame(frameArea, frameExtents(), display);
}

void MainWindow::applyFrame(const TopLeftRect& frameArea, const FrameExtents& extents, bool display)
{
    TopLeftRect content = contentInsideFrame(frameArea, extents);
    content.width = std::max(content.width, 1);
    content.height = std::max(content.height, 1);
    m_content = content;
    // With the default north-west gravity the window manager puts the
    // frame's top-left corner where gtk_window_move says, and the size is
    // the content area's (GTK's own decorations not included).
    if (m_backend->placesWindows())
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
        // The GdkWindow is the content area only where the window manager
        // draws the decorations.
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
