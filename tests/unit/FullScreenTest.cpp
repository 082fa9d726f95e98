/*
 * Checks how the controller enters and leaves full screen by two mechanisms. With system version
 * 10.8 it asks the window for the native toggle; with 10.7 it stretches the window over the screen
 * itself and keeps the old frame in windowFrame. Start-up already enters full screen, so a test
 * sets the version and screen before launch() and then drives the controller or the fake window. A
 * native transition stays pending until the test finishes it. Results are read from the
 * controller's fields, the fake window and the shared call log.
 */
#include "ControllerTestSupport.h"

using namespace base;
using namespace platform;
using fakes::describe;

namespace {

constexpr Rect kScreen = makeRect(0, 0, 1920, 1080);

class FullScreenTest : public ControllerTest {
protected:
    // Start-up with the given mechanism; the movie view exists afterwards.
    void launchWith(bool native)
    {
        // The version chooses the mechanism, so it has to be set before launch(): 10.8 gives the
        // native toggle and 10.7 the emulation.
        fake.systemVersion.setVersion(10, native ? 8 : 7);
        fake.screens.setScreenFrame(kScreen);
        launch();
        // Native start-up leaves its toggle pending, so the transition is completed here; the
        // emulation is done once launch() returns.
        if (native)
            fake.window.finishFullScreenTransition(kScreen);
    }

    // Compares with the content view's bounds, not the window's frame, because the frame includes
    // the title bar.
    bool movieViewCoversContent() { return movieView().frame() == fake.window.contentView().bounds(); }
};

TEST_F(FullScreenTest, EmulatedStartUpStretchesTheWindowOverTheWholeScreen)
{
    launchWith(false);
    EXPECT_EQ(controller.isFullScreen, 1);
    EXPECT_EQ(fake.window.frame(), kScreen);
    EXPECT_FALSE(fake.window.showsResizeIndicator());
    EXPECT_FALSE(fake.window.zoomButton().isEnabled());
    EXPECT_TRUE(movieViewCoversContent());
    EXPECT_EQ(fake.window.pendingToggles(), 0);
    // The frame saved is start-up's sized window: 1024 x 768 content.
    EXPECT_EQ(controller.windowFrame, makeRect(100, 200, 1024, 768 + fakes::FakeWindow::kTitleBarHeight));
}

// The second round shows that entering again saves a frame that still restores the original one,
// with no drift from the first round.
TEST_F(FullScreenTest, EmulatedRoundTripRestoresTheExactFrameTwice)
{
    launchWith(false);
    Rect saved = controller.windowFrame;
    for (int round = 0; round < 2; ++round) {
        controller.goPrevScreenMode();
        EXPECT_EQ(controller.isFullScreen, 0);
        EXPECT_EQ(fake.window.frame(), saved);
        EXPECT_TRUE(fake.window.showsResizeIndicator());
        EXPECT_TRUE(fake.window.zoomButton().isEnabled());
        EXPECT_TRUE(movieViewCoversContent());

        controller.goFullScreenMode();
        EXPECT_EQ(fake.window.frame(), kScreen);
        EXPECT_TRUE(movieViewCoversContent());
    }
}

TEST_F(FullScreenTest, EmulatedEnteredTwiceAndLeftTwiceActsOnce)
{
    launchWith(false);
    Rect saved = controller.windowFrame;
    // Dropping the start-up calls makes an empty log mean that the repeated request did nothing. A
    // second entry that acted would also overwrite the saved frame with the full-screen one.
    fake.calls.clear();
    controller.goFullScreenMode();
    EXPECT_TRUE(fake.calls.calls().empty());
    EXPECT_EQ(controller.windowFrame, saved);

    controller.goPrevScreenMode();
    fake.calls.clear();
    controller.goPrevScreenMode();
    EXPECT_TRUE(fake.calls.calls().empty());
    EXPECT_EQ(fake.window.frame(), saved);
}

TEST_F(FullScreenTest, EmulatedEntryCallsComeInOrder)
{
    fake.systemVersion.setVersion(10, 7);
    launch();
    // Start-up has already entered full screen, so the test leaves first and clears the log; what
    // remains is a single complete entry.
    controller.goPrevScreenMode();
    fake.calls.clear();
    controller.goFullScreenMode();
    // The whole log is compared, so an extra, missing or reordered call fails the test. The movie
    // view gets 1080 less the title bar, since the stretched window keeps its title bar.
    std::vector<std::string> expected {
        "window.setShowsResizeIndicator NO",
        "screens.mainScreen",
        "window.standardWindowButton 2",
        "zoomButton.setEnabled NO",
        "window.setFrame " + describe(kScreen) + " display YES animate NO",
        // windowDidResize fits first, then the method's own fit.
        "flashView.setFrame " + describe(makeRect(0, 0, 1920, 1080 - fakes::FakeWindow::kTitleBarHeight)),
        "flashView.setFrame " + describe(makeRect(0, 0, 1920, 1080 - fakes::FakeWindow::kTitleBarHeight)),
    };
    EXPECT_EQ(fake.calls.calls(), expected);
}

TEST_F(FullScreenTest, EmulatedEntryWithNoMainScreenKeepsTheFrameAndStillComesBack)
{
    fake.systemVersion.setVersion(10, 7);
    fake.screens.removeScreen();
    launch();
    // With no screen to stretch over, the window keeps its start-up size. The flag and the saved
    // frame are still set, which is what lets the later leave restore the window and its zoom
    // button.
    Rect sized = fake.window.frame();
    EXPECT_EQ(controller.isFullScreen, 1);
    EXPECT_EQ(controller.windowFrame, sized);
    controller.goPrevScreenMode();
    EXPECT_EQ(fake.window.frame(), sized);
    EXPECT_TRUE(fake.window.zoomButton().isEnabled());
}

TEST_F(FullScreenTest, NativeEnteredTwiceAndLeftTwiceTogglesOnceEachWay)
{
    fake.systemVersion.setVersion(10, 8);
    launch();
    // The flag changes with the request, before the transition ends. That is how a second request
    // is recognised while the first is still pending.
    EXPECT_EQ(controller.isFullScreen, 1);
    EXPECT_EQ(fake.window.pendingToggles(), 1);
    // A second request during the transition does nothing.
    controller.goFullScreenMode();
    EXPECT_EQ(fake.window.pendingToggles(), 1);
    fake.window.finishFullScreenTransition(kScreen);
    EXPECT_TRUE(fake.window.isNativeFullScreen());
    EXPECT_EQ(controller.isFullScreen, 1);
    EXPECT_TRUE(movieViewCoversContent());
    controller.goFullScreenMode();
    EXPECT_EQ(fake.window.pendingToggles(), 0);

    // Leaving mirrors entering: the flag drops at once, one toggle is queued, and repeating the
    // request adds none.
    controller.goPrevScreenMode();
    EXPECT_EQ(controller.isFullScreen, 0);
    EXPECT_EQ(fake.window.pendingToggles(), 1);
    controller.goPrevScreenMode();
    EXPECT_EQ(fake.window.pendingToggles(), 1);
    fake.window.finishFullScreenTransition(kScreen);
    EXPECT_FALSE(fake.window.isNativeFullScreen());
    EXPECT_EQ(controller.isFullScreen, 0);
    EXPECT_TRUE(movieViewCoversContent());

    // Native full screen never touches the saved frame.
    EXPECT_EQ(controller.windowFrame, Rect {});
    EXPECT_EQ(fake.calls.matching("window.toggleFullScreen nil").size(), 2u);
}

TEST_F(FullScreenTest, LeavingNativeWithTheUsersControlLetsDoMaximizeEnterAgain)
{
    launchWith(true);
    // The user's toggle goes past the controller's own methods, so the flag must follow the
    // window's notifications. If it stayed 1, the next goFullScreenMode() would be taken for a
    // repeat and queue no toggle.
    fake.window.userTogglesFullScreen(kScreen);
    EXPECT_EQ(controller.isFullScreen, 0);
    EXPECT_TRUE(movieViewCoversContent());
    controller.goFullScreenMode();
    EXPECT_EQ(fake.window.pendingToggles(), 1);
    EXPECT_EQ(controller.isFullScreen, 1);
}

TEST_F(FullScreenTest, NativeNotificationsWorkWhileEmulationIsTheMechanism)
{
    launchWith(false);
    controller.goPrevScreenMode();
    Rect saved = controller.windowFrame;
    // Even with emulation chosen, a native toggle by the user updates the flag and refits the
    // movie view. The frame saved by the emulation must come through both transitions unchanged.
    fake.window.userTogglesFullScreen(kScreen);
    EXPECT_EQ(controller.isFullScreen, 1);
    EXPECT_TRUE(movieViewCoversContent());
    fake.window.userTogglesFullScreen(kScreen);
    EXPECT_EQ(controller.isFullScreen, 0);
    EXPECT_TRUE(movieViewCoversContent());
    EXPECT_EQ(controller.windowFrame, saved);
}

TEST_F(FullScreenTest, ResizeBeforeTheMovieViewExistsDoesNothing)
{
    // launch() is not called, so there is no movie view yet. The handler is reached directly
    // first, then the window is really resized.
    controller.windowDidResize(Notification { "WindowDidResizeNotification", &fake.window });
    fake.window.setFrame(makeRect(0, 0, 500, 400), true, false);
    EXPECT_EQ(controller.flashView, nullptr);
    EXPECT_FALSE(fake.calls.contains("flashView"));
}

TEST_F(FullScreenTest, MovieViewFollowsEveryUserResize)
{
    launchWith(false);
    controller.goPrevScreenMode();
    // The view starts at 0, 0 of the content area wherever the window stands: a 700 x 545 frame at
    // 10, 10 gives a view 700 wide and 545 less the title bar high.
    for (Rect frame : { makeRect(10, 10, 700, 545), makeRect(10, 10, 1200, 920), makeRect(0, 0, 320, 260) }) {
        fake.window.setFrame(frame, true, false);
        EXPECT_EQ(movieView().frame(), makeRect(0, 0, frame.size.width, frame.size.height - fakes::FakeWindow::kTitleBarHeight));
    }
}

TEST_F(FullScreenTest, FullScreenContentSizeIsWhateverIsProposed)
{
    // A zero size and a fractional one must come back unchanged too, so the handler may neither
    // clamp nor round.
    for (Size proposed : { Size { 1920, 1080 }, Size { 0, 0 }, Size { 12345.5f, 3 } })
        EXPECT_EQ(controller.windowWillUseFullScreenContentSize(fake.window, proposed), proposed);
}

} // namespace
