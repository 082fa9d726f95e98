#include "app/Pendrovale_BrindlewickAppDelegate.h"

using namespace base;
using namespace platform;

void Pendrovale_BrindlewickAppDelegate::fitFlashView()
{
    if (!flashView)
        return;
    flashView->setFrame(m_window->contentView().bounds());
}

void Pendrovale_BrindlewickAppDelegate::goFullScreenMode()
{
    if (isFullScreen == 1)
        return;
    // The flag is set before the change starts, so a second request during
    // a native transition does nothing.
    isFullScreen = 1;
    if (isLion) {
        // The window resizes during the transition and posts did-enter at
        // its end; both fit the movie view.
        m_window->toggleFullScreen(nullptr);
        return;
    }

    m_window->setShowsResizeIndicator(false);
    Screen* mainScreen = m_platform.screens.mainScreen();
    // With no screen to cover there is nothing to stretch over: keep the
    // window as it is. The flag still says full screen, so the next
    // return to windowed restores this very frame.
    std::optional<Rect> screenFrame;
    if (mainScreen)
        screenFrame = mainScreen->frame();
    windowFrame = m_window->frame();
    if (Button* zoom = m_window->standardWindowButton(WindowButton::Zoom))
        zoom->setEnabled(false);
    if (screenFrame)
        m_window->setFrame(*screenFrame, true, false);
    fitFlashView();
}

void Pendrovale_BrindlewickAppDelegate::goPrevScreenMode()
{
    if (isFullScreen == 0)
        return;
    isFullScreen = 0;
    if (isLion) {
        m_window->toggleFullScreen(nullptr);
        return;
    }

    m_window->setShowsResizeIndicator(true);
    if (Button* zoom = m_window->standardWindowButton(WindowButton::Zoom))
        zoom->setEnabled(true);
    m_window->setFrame(windowFrame, true, false);
    fitFlashView();
}

void Pendrovale_BrindlewickAppDelegate::willEnterFull(const Notification&)
{
    isFullScreen = 1;
    fitFlashView();
}

void Pendrovale_BrindlewickAppDelegate::didExitFull(const Notification&)
{
    isFullScreen = 0;
    fitFlashView();
}

void Pendrovale_BrindlewickAppDelegate::windowDidResize(const Notification&)
{
    fitFlashView();
}

Size Pendrovale_BrindlewickAppDelegate::windowWillUseFullScreenContentSize(Window&, Size proposedSize)
{
    return proposedSize;
}
