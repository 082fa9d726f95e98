// The main window itself: its construction and signals, title and
// background, the frame it is given, whether it can be resized, its zoom
// button and the functions it offers the window manager.

#include "gtk/window/GtkMainWindow.h"

#include "gtk/support/Guard.h"
#include "gtk/window/GtkScreens.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace gtk {

namespace {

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

void MainWindow::applyWindowFunctions()
{
    GdkWindow* gdkWindow = gtk_widget_get_window(widget());
    if (!gdkWindow)
        return;
    // With GDK_FUNC_ALL set, the other bits name the functions taken away.
    gdk_window_set_functions(gdkWindow, m_zoomButton.isEnabled() ? GDK_FUNC_ALL : GdkWMFunction(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
}

} // namespace gtk
