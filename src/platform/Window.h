#pragma once

#include "base/Geometry.h"
#include "base/NotificationCenter.h"
#include "platform/View.h"

#include <cstdint>
#include <string>

namespace platform {

class Window;

// Names of the window notifications the shell listens for.
inline constexpr const char* WindowDidEnterFullScreenNotification = "WindowDidEnterFullScreenNotification";
inline constexpr const char* WindowDidExitFullScreenNotification = "WindowDidExitFullScreenNotification";

// The calls a window makes to its delegate, on the main thread.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;

    // After every change of the window's size, whatever caused it.
    virtual void windowDidResize(const base::Notification& notification) = 0;

    // Just before the window enters native full screen: the answer is the
    // size its content area takes there.
    virtual base::Size windowWillUseFullScreenContentSize(Window& window, base::Size proposedSize) = 0;
};

// A window button; only the zoom button is used.
class Button {
public:
    virtual ~Button() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

// The kinds of standard window button.
enum class WindowButton : int {
    Close = 0,
    Miniaturize = 1,
    Zoom = 2,
};

// Collection behaviour that lets a window enter native full screen.
inline constexpr std::uint32_t WindowCollectionBehaviorFullScreenPrimary = 128;

// The main window. Frames are in screen coordinates (see Geometry.h); the
// frame includes the title bar and borders, the content view does not.
class Window {
public:
    virtual ~Window() = default;

    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;

    virtual void setBackgroundColor(const base::Color& color) = 0;

    // The window's current frame: position of its lower-left corner and size.
    virtual base::Rect frame() const = 0;

    // Moves and sizes the window. `display` redraws it at once; `animate`
    // animates the change (the shell always passes false). The window tells
    // its delegate windowDidResize when the size changes.
    virtual void setFrame(const base::Rect& frame, bool display, bool animate) = 0;

    // The frame whose content area is `contentRect`; the frame keeps the
    // rectangle's origin and adds the decorations to its size.
    virtual base::Rect frameRectForContentRect(const base::Rect& contentRect) const = 0;

    // The view that fills the content area. It lives as long as the window.
    virtual View& contentView() = 0;

    // WindowCollectionBehaviorFullScreenPrimary enables native full screen.
    virtual void setCollectionBehavior(std::uint32_t behavior) = 0;

    // Keeps the content area at this width:height ratio while the user
    // resizes the window.
    virtual void setContentAspectRatio(base::Size ratio) = 0;

    // Starts the native full-screen transition: into full screen from a
    // window, out of it from full screen. Returns at once; the window posts
    // WindowDidEnterFullScreenNotification or WindowDidExitFullScreenNotification
    // (sender: this window) when the transition has ended. `sender` is not used.
    virtual void toggleFullScreen(const void* sender) = 0;

    // Shows or hides the window's resize indicator (on Linux: whether the
    // user may resize the window).
    virtual void setShowsResizeIndicator(bool shows) = 0;

    // The standard button of that kind, or null when the window has none.
    virtual Button* standardWindowButton(WindowButton kind) = 0;

    // The object that receives windowDidResize and
    // windowWillUseFullScreenContentSize. The window does not own it.
    virtual void setDelegate(WindowDelegate* delegate) = 0;
};

} // namespace platform
