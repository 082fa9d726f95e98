#pragma once

// The main window on a GtkWindow whose child is the content view's GtkLayout.
//
// Frames. A frame is the content area plus the decorations, which the
// window's backend knows (see WindowBackend.h): the window manager's on X11,
// GTK's own title bar on Wayland; without a window manager (or before it
// has framed the window) there are none and the frame is the content area.
// GDK's figures arrive late (a resize is carried out on the next frame of
// the main loop and confirmed by the window system later still), so the
// window keeps its own record of the content area: setFrame updates it at
// once, and the window system corrects it: through configure events where
// the window manager draws the decorations (all but those that the backend
// says came too late, which describe the window as it was), through the
// content view's allocation where the window draws them itself.
//
// Every frame set while the window is resizable (windowed) lands inside the
// work area of its monitor: it moves in as far as it must, and where it is
// too large its content takes the largest size at the content aspect ratio
// that fits. Where the window system places windows itself (Wayland), only
// the size is the window's to choose, and the work area is the monitor's
// as GDK reports it.
//
// Full screen. Native full screen is the window manager's or the Wayland
// compositor's (_NET_WM_STATE_FULLSCREEN or xdg-shell's full-screen state,
// both through gtk_window_fullscreen); its start and end
// are seen in window-state-event, which posts the did-enter and did-exit
// notifications. F11 toggles it too. Emulated full screen is only a frame
// the size of the screen and needs nothing of the window.
//
// The zoom button is the window manager's maximise function: disabling it
// takes GDK_FUNC_MAXIMIZE out of the window's _MOTIF_WM_HINTS functions,
// which window managers honour by offering no maximise button or action.

#include "gtk/support/GRef.h"
#include "gtk/window/GtkContentView.h"
#include "gtk/window/GtkCoordinates.h"
#include "gtk/window/WindowBackend.h"
#include "base/NotificationCenter.h"
#include "platform/Window.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace gtk {

class MainWindow;

class ZoomButton final : public platform::Button {
public:
    explicit ZoomButton(MainWindow& window)
        : m_window(window)
    {
    }
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }

private:
    MainWindow& m_window;
    bool m_enabled = true;
};

class MainWindow final : public platform::Window {
public:
    // `window` holds `content` as its child. The window posts its full-screen
    // notifications to `center`.
    MainWindow(GtkWindow* window, GtkLayout* content, base::NotificationCenter& center);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* gtkWindow() const { return m_window.get(); }

    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setBackgroundColor(const base::Color& color) override;
    base::Rect frame() const override;
    void setFrame(const base::Rect& frame, bool display, bool animate) override;
    base::Rect frameRectForContentRect(const base::Rect& contentRect) const override;
    platform::View& contentView() override { return m_contentView; }
    void setCollectionBehavior(std::uint32_t behavior) override { m_collectionBehavior = behavior; }
    void setContentAspectRatio(base::Size ratio) override;

    // Enters native full screen from a window (only with the full-screen-
    // primary collection behaviour) and leaves it from full screen. Before
    // entering, the delegate is asked for the content size; the window
    // manager always gives a full-screen window its whole monitor, so that
    // is the size proposed, and an answer that differs cannot be honoured
    // and is not used.
    void toggleFullScreen(const void* sender) override;

    void setShowsResizeIndicator(bool shows) override;
    // The zoom button; the window has no other standard button.
    platform::Button* standardWindowButton(platform::WindowButton kind) override;
    void setDelegate(platform::WindowDelegate* delegate) override { m_delegate = delegate; }

    // The decorations around the content area as the window manager
    // publishes them; none while it has not framed the window.
    FrameExtents frameExtents() const;

    // Whether the window is in native full screen now.
    bool isFullScreen() const { return m_fullScreen; }

private:
    friend class ZoomButton;

    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static void onContentAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
    static gboolean takeContentAllocation(gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onMap(GtkWidget*, GdkEvent*, gpointer self);
    static void onRealize(GtkWidget*, gpointer self);
    static void onUnrealize(GtkWidget*, gpointer self);

    GtkWidget* widget() const { return GTK_WIDGET(m_window.get()); }
    // The screen-area height that converts between GDK's coordinates and ours.
    float screenHeight() const;
    // Takes the content area that the window system reports.
    void contentAreaChanged(const TopLeftRect& content);
    // Reads the content area from the GDK window itself, or from the content
    // view's allocation where the window draws its own decorations.
    void readContentArea();
    // The content area that the content view's allocation gives.
    std::optional<TopLeftRect> allocatedContentArea() const;
    // Where the window draws its own decorations: resizes the window so that
    // its content area keeps the aspect ratio.
    void keepContentAspectRatio();
    // Where the window draws its own decorations: has GDK record the frame
    // the window is to have when it leaves full screen.
    void recordWindowedSizeForLeavingFullScreen();
    void restoreWindowedSize();
    // Moves and sizes the window to `frame`, whose decorations are
    // `extents`.
    void applyFrame(const TopLeftRect& frame, const FrameExtents& extents, bool display);
    // `frame` moved and sized to lie inside the work area (see above).
    TopLeftRect fittedFrame(const TopLeftRect& frame) const;
    bool drawsOwnDecorations() const { return m_backend->decorations() == WindowBackend::Decorations::DrawnByWindow; }
    void startRestoringWindowedContent();
    void restoreWindowedContentIfMoved();
    // Tells the delegate when the content size differs from the last one it
    // was told about.
    void notifyIfResized();
    // The aspect-ratio hint holds only while the user can resize the window.
    // GTK holds its own resizes to the hint as well, so while the window is
    // fixed (emulated full screen) the hint would keep it from taking a frame
    // the size of the screen; it is dropped then. Native full screen keeps
    // it: the window manager gives a full-screen window its monitor whatever
    // the hints, and changing hints during the transition makes GTK ask for
    // a size of its own on the way out. Where the window draws its own
    // decorations there is no hint: GTK would hold even the full-screen size
    // to it, and by the whole GdkWindow, shadow included.
    void updateGeometryHints();
    void applyWindowFunctions();
    bool windowManagerOffersFullScreen() const;

    GRef<GtkWindow> m_window;
    // What the window system says beyond GDK; goes before the window.
    std::unique_ptr<WindowBackend> m_backend;
    ContentView m_contentView;
    base::NotificationCenter& m_center;
    platform::WindowDelegate* m_delegate = nullptr;
    ZoomButton m_zoomButton { *this };
    GRef<GtkCssProvider> m_background;
    std::uint32_t m_collectionBehavior = 0;
    std::optional<base::Size> m_aspectRatio;
    bool m_resizable = true;
    // The content area in GDK coordinates, as last set or reported.
    TopLeftRect m_content;
    // The content size the delegate was last told about.
    base::Size m_reportedSize;
    bool m_fullScreen = false;
    // The state asked for by the last toggle while the window manager has
    // not carried it out yet.
    std::optional<bool> m_fullScreenRequested;
    // The content area the window had when it was last asked to enter
    // native full screen; it gets it back when it leaves (see
    // startRestoringWindowedContent).
    std::optional<TopLeftRect> m_windowedContent;
    FrameExtents m_windowedExtents;
    gint64 m_restoreUntil = 0;
    // The idle call that takes the content view's new allocation.
    guint m_allocationIdle = 0;
    // Where the window draws its own decorations: it has left full screen
    // and gets m_windowedContent's size with its next allocation.
    bool m_restoreOnAllocation = false;
    // GTK's size of the window when the ratio was last looked at.
    std::pair<int, int> m_lastWindowSize;
    int m_restoreAttempts = 0;
};

} // namespace gtk
