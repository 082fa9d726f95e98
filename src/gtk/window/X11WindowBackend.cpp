/*
 * Tells current configure events from outdated ones by X sequence numbers, and reads the
 * decoration sizes from a property of the window. The filter that windowRealized installs queues
 * the serial of each ConfigureNotify as it comes in from X. takeConfigureEvent takes one serial
 * off that queue and compares it with the one that willRequestGeometry noted last. The pairing
 * holds only while takeConfigureEvent is called once for each configure event, in the order of
 * arrival.
 */
#include "gtk/window/X11WindowBackend.h"

#include "gtk/support/Guard.h"

#include <gdk/gdk.h>

#ifdef GDK_WINDOWING_X11

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <deque>

namespace gtk {

namespace {

// _NET_FRAME_EXTENTS holds four numbers.
constexpr unsigned long kFrameExtentsCount = 4;
// X11 properties of 32-bit items.
constexpr int kFormat32 = 32;

class X11WindowBackend final : public WindowBackend {
public:
    explicit X11WindowBackend(GtkWindow* window)
        : m_window(window)
    {
    }
    // Takes the filter off a window that is still realized, since GDK would otherwise go on
    // calling it with a dangling pointer. m_window must still be alive here.
    ~X11WindowBackend() override { windowUnrealized(); }

    // GDK holds this object's address as the filter's data. A copy would carry m_filtering as true
    // with no filter registered under its own address.
    X11WindowBackend(const X11WindowBackend&) = delete;
    X11WindowBackend& operator=(const X11WindowBackend&) = delete;

    Decorations decorations() const override { return Decorations::DrawnByWindowManager; }
    FrameExtents frameExtents() const override;
    bool placesWindows() const override { return true; }
    void willRequestGeometry() override;
    bool takeConfigureEvent() override;
    void windowRealized() override;
    void windowUnrealized() override;

private:
    static GdkFilterReturn filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);

    // The window's GdkWindow when it is an X11 window; null before it is
    // realized.
    GdkWindow* x11Window() const;

    GtkWindow* m_window;
    // The sequence number of the last geometry request.
    unsigned long m_requestSerial = 0;
    // False until the first request: m_requestSerial is no real serial before that, and every
    // configure event is believed.
    bool m_hasRequestSerial = false;
    // The sequence numbers of the ConfigureNotify events that GDK has not
    // delivered as configure events yet, oldest first.
    std::deque<unsigned long> m_configureSerials;
    bool m_filtering = false;
};

GdkWindow* X11WindowBackend::x11Window() const
{
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window));
    return gdkWindow && GDK_IS_X11_WINDOW(gdkWindow) ? gdkWindow : nullptr;
}

FrameExtents X11WindowBackend::frameExtents() const
{
    GdkWindow* gdkWindow = x11Window();
    if (!gdkWindow)
        return {};
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // GDK ends the program on an X error that is not trapped, and the window may already be gone
    // on the server. XGetWindowProperty waits for its reply, so its error falls inside the trap.
    gdk_x11_display_error_trap_push(display);
    int status = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdkWindow), property, 0, long(kFrameExtentsCount), False,
        XA_CARDINAL, &type, &format, &count, &remaining, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    FrameExtents extents;
    // A window without the property also gives Success, but with type None and no items, so every
    // part of the answer is checked before the values are read.
    if (status == Success && type == XA_CARDINAL && format == kFormat32 && count == kFrameExtentsCount && data) {
        // Format-32 properties come back as an array of long.
        const long* values = reinterpret_cast<const long*>(data);
        extents = FrameExtents { int(values[0]), int(values[1]), int(values[2]), int(values[3]) };
    }
    // Freed on its own condition, because Xlib can return a buffer that fails the checks above,
    // for one when the items are 16 bits wide.
    if (data)
        XFree(data);
    return extents;
}

void X11WindowBackend::willRequestGeometry()
{
    if (GdkWindow* gdkWindow = x11Window()) {
        // NextRequest is the serial that the next request will get, so this must run before the
        // request is sent. An event carries the serial of the last request the server had handled:
        // one below this value was sent before the request was seen.
        m_requestSerial = NextRequest(GDK_WINDOW_XDISPLAY(gdkWindow));
        m_hasRequestSerial = true;
    }
}

bool X11WindowBackend::takeConfigureEvent()
{
    // With no ConfigureNotify noted for it, there is nothing to compare, and the event is
    // believed.
    if (m_configureSerials.empty())
        return true;
    // The serial leaves the queue whether the event is believed or not, so that the next event
    // meets its own. With the last request at 120, serial 118 gives -2 and is refused, while 120
    // gives 0 and is believed. Across the wrap, a request at the highest value and serial 3 give a
    // distance of 4, still newer.
    unsigned long serial = m_configureSerials.front();
    m_configureSerials.pop_front();
    // Sequence numbers wrap around; compare their distance.
    return !(m_hasRequestSerial && long(serial - m_requestSerial) < 0);
}

void X11WindowBackend::windowRealized()
{
    GdkWindow* gdkWindow = x11Window();
    // m_filtering keeps a repeated call from adding the filter twice, which would queue two
    // serials for each event.
    if (gdkWindow && !m_filtering) {
        gdk_window_add_filter(gdkWindow, filterEvent, this);
        m_filtering = true;
    }
}

void X11WindowBackend::windowUnrealized()
{
    // Needs the GdkWindow to take the filter off, so it has to run before that goes. A second call
    // does no harm, which the destructor relies on. The queue is emptied because leftover serials
    // would be paired with the events of the next GdkWindow.
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (m_filtering && gdkWindow)
        gdk_window_remove_filter(gdkWindow, filterEvent, this);
    m_filtering = false;
    m_configureSerials.clear();
}

GdkFilterReturn X11WindowBackend::filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    return guarded("X11 event filter", GDK_FILTER_CONTINUE, [&] {
        auto* self = static_cast<X11WindowBackend*>(data);
        auto* event = static_cast<XEvent*>(xevent);
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(self->m_window));
        // Only the window's own ConfigureNotify counts: a serial from another window would put the
        // queue out of step with GDK's configure events. The event itself is passed on, so GDK
        // still handles it.
        if (event->type == ConfigureNotify && gdkWindow && event->xconfigure.window == GDK_WINDOW_XID(gdkWindow))
            self->m_configureSerials.push_back(event->xconfigure.serial);
        return GDK_FILTER_CONTINUE;
    });
}

} // namespace

std::unique_ptr<WindowBackend> createX11WindowBackend(GtkWindow* window)
{
    // Asks the widget's display rather than its GdkWindow, so the choice can be made before the
    // window is realized.
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))))
        return nullptr;
    return std::make_unique<X11WindowBackend>(window);
}

} // namespace gtk

#else

namespace gtk {

std::unique_ptr<WindowBackend> createX11WindowBackend(GtkWindow*)
{
    return nullptr;
}

} // namespace gtk

#endif
