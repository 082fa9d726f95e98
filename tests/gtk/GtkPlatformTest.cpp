// The GTK platform layer against a real X server: the main window, its
// content view, the screen list, the version query and the run loop. The
// program starts its own Xvfb (and, for the window-manager tests, openbox)
// and stops them by process id.

#include "gtk/window/GtkContentView.h"
#include "gtk/window/GtkMainWindow.h"
#include "PlainMovieView.h"
#include "gtk/window/GtkScreens.h"
#include "gtk/services/DesktopSystemVersion.h"
#include "gtk/services/DesktopWorkspace.h"
#include "gtk/services/MainLoopRunLoop.h"
#include "gtk/services/SystemLog.h"
#include "support/Files.h"
#include "support/GeometryPrinting.h"
#include "support/GtkDisplay.h"
#include "support/MainLoop.h"
#include "support/Openbox.h"
#include "support/TemporaryDirectory.h"
#include "support/XWindowArea.h"
#include "support/Xvfb.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace gtk;
using platform::gestaltSystemVersionMajor;
using platform::gestaltSystemVersionMinor;
using base::makeRect;
using base::Notification;
using base::NotificationCenter;
using base::Rect;
using base::Size;
using platform::WindowCollectionBehaviorFullScreenPrimary;
using platform::WindowDelegate;
using platform::WindowDidEnterFullScreenNotification;
using platform::WindowDidExitFullScreenNotification;
using platform::fourCharCode;
using testsupport::runMainLoopUntil;

namespace {

// The size Xvfb is started with. The tests also use the height to turn frames, measured from the
// lower-left corner, into the X server's top-left coordinates: top = kScreenHeight - (y + height).
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Lets the main loop handle what is pending, for about `seconds`.
void settle(double seconds = 0.2)
{
    testsupport::runMainLoopFor(seconds);
}

// One Xvfb for the whole program; GTK opens it once.
class XServerEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_xvfb = std::make_unique<testsupport::XvfbServer>(kScreenWidth, kScreenHeight);
        ASSERT_FALSE(m_xvfb->display().empty()) << m_xvfb->failure();
        // A private data folder, where the URL test registers its handler.
        m_folder = std::make_unique<testsupport::TemporaryDirectory>("brindlewick-gtk-test");
        // GLib reads the XDG folders once and keeps them, so both variables must be set before GTK
        // is opened below. Set later, they would leave the URL test looking for its handler in the
        // user's own folders.
        setenv("XDG_DATA_HOME", (folder() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder() + "/config").c_str(), 1);
        ASSERT_TRUE(testsupport::openGtkDisplay(*m_xvfb)) << "cannot open display " << m_xvfb->display();
    }

    void TearDown() override
    {
        m_xvfb.reset();
        m_folder.reset();
    }

    static const std::string& display() { return m_xvfb->display(); }
    static std::string folder() { return m_folder->path().string(); }

private:
    // Static, because googletest owns the environment object and the tests reach the server and
    // the folder only through the static functions above.
    static std::unique_ptr<testsupport::XvfbServer> m_xvfb;
    static std::unique_ptr<testsupport::TemporaryDirectory> m_folder;
};

std::unique_ptr<testsupport::XvfbServer> XServerEnvironment::m_xvfb;
std::unique_ptr<testsupport::TemporaryDirectory> XServerEnvironment::m_folder;

// Counts the window's calls and what the content view's bounds were then.
class RecordingDelegate final : public platform::WindowDelegate {
public:
    // Takes a reference to the pointer, not the pointer: the fixture builds its delegate before
    // the window exists and fills the pointer in afterwards.
    explicit RecordingDelegate(platform::Window*& window)
        : m_window(window)
    {
    }
    void windowDidResize(const base::Notification& notification) override
    {
        EXPECT_EQ(notification.object, static_cast<const void*>(m_window));
        // The bounds are read during the call, so a content view that was resized only after the
        // delegate was told would record the old size.
        resizes.push_back(m_window->contentView().bounds().size);
    }
    base::Size windowWillUseFullScreenContentSize(platform::Window&, base::Size proposedSize) override
    {
        // Returning the proposal unchanged lets full screen take the whole size, and the list
        // shows how often and with what the window asked.
        proposedSizes.push_back(proposedSize);
        return proposedSize;
    }
    std::vector<base::Size> resizes;
    std::vector<base::Size> proposedSizes;

private:
    platform::Window*& m_window;
};

class GtkPlatformTest : public ::testing::Test {
protected:
    // Builds a toplevel with a layout inside, wraps both in a MainWindow and starts listening.
    // Nothing is on screen yet: a test calls show() first if it needs a mapped window.
    GtkPlatformTest()
    {
        m_gtkWindow = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_default_size(m_gtkWindow, 640, 480);
        GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(m_gtkWindow), layout);
        window = std::make_unique<MainWindow>(m_gtkWindow, GTK_LAYOUT(layout), center);
        // The delegate holds a reference to this pointer, so it must be set before the window can
        // send its first call.
        m_windowPointer = window.get();
        window->setDelegate(&delegate);
        center.addObserver(this, [this](const base::Notification& n) { enters.push_back(n.object); }, platform::WindowDidEnterFullScreenNotification);
        center.addObserver(this, [this](const base::Notification& n) { exits.push_back(n.object); }, platform::WindowDidExitFullScreenNotification);
    }

    ~GtkPlatformTest() override
    {
        // The wrapper goes first, while the GTK widgets it was given still exist. The toplevel is
        // destroyed next, and a short turn of the loop handles what that leaves pending, so it
        // does not run into the next test.
        window.reset();
        gtk_widget_destroy(GTK_WIDGET(m_gtkWindow));
        settle(0.02);
    }

    // Maps the window and waits until GTK reports it mapped. The resizes that showing brings are
    // then forgotten, so a test counts only those it causes itself. A failed assertion here leaves
    // only this helper, not the calling test.
    void show()
    {
        gtk_widget_show_all(GTK_WIDGET(m_gtkWindow));
        ASSERT_TRUE(runMainLoopUntil([this] { return gtk_widget_get_mapped(GTK_WIDGET(m_gtkWindow)); }));
        settle();
        delegate.resizes.clear();
    }

    // The content area as the X server has it: top-left corner and size.
    TopLeftRect realContentArea() const { return testsupport::xWindowArea(gtk_widget_get_window(GTK_WIDGET(m_gtkWindow))); }

    // Meant for polling: the X server applies a change some time after the request, so the tests
    // repeat this from the main loop until it holds or the wait ends.
    bool contentAreaIs(const TopLeftRect& expected) const { return realContentArea() == expected; }

    base::NotificationCenter center;
    std::unique_ptr<MainWindow> window;
    // The pointer is declared further down and is not initialised yet at this point. That is fine,
    // since only a reference to it is bound here and nothing reads it until the window sends a
    // call.
    RecordingDelegate delegate { m_windowPointer };
    std::vector<const void*> enters;
    std::vector<const void*> exits;

private:
    GtkWindow* m_gtkWindow = nullptr;
    platform::Window* m_windowPointer = nullptr;
};

using GtkWindowTest = GtkPlatformTest;

TEST_F(GtkWindowTest, SetFrameTakesEffectAtOnceAndTellsTheDelegateOncePerSize)
{
    show();
    // No window manager: the frame is the content area.
    EXPECT_EQ(window->frameExtents(), FrameExtents {});
    base::Rect frame = base::makeRect(100, 200, 800, 600);
    EXPECT_EQ(window->frameRectForContentRect(frame), frame);

    // The three checks that follow run before the main loop gets a turn, so frame, bounds and
    // delegate call must all be done when setFrame returns.
    window->setFrame(frame, true, false);
    EXPECT_EQ(window->frame(), frame);
    EXPECT_EQ(window->contentView().bounds(), base::makeRect(0, 0, 800, 600));
    ASSERT_EQ(delegate.resizes, (std::vector<base::Size> { { 800, 600 } }));

    // The X server gets the same: the top edge is 1024 - (200 + 600) from
    // the top of the screen.
    TopLeftRect expected { 100, kScreenHeight - 800, 800, 600 };
    EXPECT_TRUE(runMainLoopUntil([&] { return contentAreaIs(expected); }));
    // Leaves time for the server's own size report to arrive, which could otherwise add a second
    // resize after the checks.
    settle();
    EXPECT_EQ(window->frame(), frame);
    EXPECT_EQ(delegate.resizes.size(), 1u) << "the confirmation of the same size is no second resize";

    // A move alone is no resize.
    window->setFrame(base::makeRect(0, 0, 800, 600), true, false);
    EXPECT_TRUE(runMainLoopUntil([&] { return contentAreaIs(TopLeftRect { 0, kScreenHeight - 600, 800, 600 }); }));
    EXPECT_EQ(delegate.resizes.size(), 1u);
}

TEST_F(GtkWindowTest, AScreenSizedFrameIsTakenWhileTheWindowIsFixed)
{
    // The ratio is 4:3 while the screen is 1280 by 1024, that is 5:4. A ratio still in force would
    // keep the window from covering the screen.
    window->setContentAspectRatio(base::Size { 1024, 768 });
    show();
    // What emulated full screen does: fix the size, then cover the screen,
    // which is not 4:3.
    window->setShowsResizeIndicator(false);
    window->setFrame(base::makeRect(0, 0, kScreenWidth, kScreenHeight), true, false);
    EXPECT_TRUE(runMainLoopUntil([&] { return contentAreaIs(TopLeftRect { 0, 0, kScreenWidth, kScreenHeight }); }))
        << realContentArea().width << "x" << realContentArea().height;
    settle();
    EXPECT_EQ(window->frame(), base::makeRect(0, 0, kScreenWidth, kScreenHeight));
    // Only the last resize is checked, not how many there were.
    EXPECT_EQ(delegate.resizes.back(), (base::Size { kScreenWidth, kScreenHeight }));

    // And back again.
    window->setShowsResizeIndicator(true);
    // The bottom edge at 128 and the height of 768 put the top edge at 896 from below, so the X
    // server has it at 1024 - 896 = 128.
    window->setFrame(base::makeRect(128, 128, 1024, 768), true, false);
    EXPECT_TRUE(runMainLoopUntil([&] { return contentAreaIs(TopLeftRect { 128, kScreenHeight - 896, 1024, 768 }); }));
}

TEST_F(GtkWindowTest, ContentViewChildrenKeepTheirPlaceFromTheLowerLeftCorner)
{
    show();
    window->setFrame(base::makeRect(0, 0, 640, 480), true, false);
    PlainMovieView cover(window->contentView().bounds());
    PlainMovieView small(base::makeRect(10, 20, 100, 50));
    window->contentView().addSubview(cover);
    window->contentView().addSubview(small);
    // GTK allocates from the top-left corner, while the views' frames count from the lower left,
    // so the expected values below are flipped by the height of the content view.
    auto allocationOf = [](PlainMovieView& view) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(view.viewWidget().widget(), &allocation);
        return TopLeftRect { allocation.x, allocation.y, allocation.width, allocation.height };
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return allocationOf(cover) == TopLeftRect { 0, 0, 640, 480 }; }));
    // The top edge of the small view lies at 20 + 50 = 70 above the bottom, which is 480 - 70 =
    // 410 from the top.
    EXPECT_TRUE(runMainLoopUntil([&] { return allocationOf(small) == TopLeftRect { 10, 480 - 70, 100, 50 }; }));

    // The window grows; the small view stays 20 above the bottom edge, and
    // the cover follows a new frame at once.
    window->setFrame(base::makeRect(0, 0, 800, 600), true, false);
    // The cover is given its new frame explicitly. The small view is not touched, yet its
    // allocation has to move from 410 to 530 so that its distance from the bottom stays the same.
    cover.setFrame(window->contentView().bounds());
    EXPECT_EQ(cover.frame(), base::makeRect(0, 0, 800, 600));
    EXPECT_TRUE(runMainLoopUntil([&] { return allocationOf(cover) == TopLeftRect { 0, 0, 800, 600 }; }));
    EXPECT_TRUE(runMainLoopUntil([&] { return allocationOf(small) == TopLeftRect { 10, 600 - 70, 100, 50 }; }));

    // A view as large as the window does not keep the window from getting
    // smaller.
    window->setFrame(base::makeRect(0, 0, 320, 240), true, false);
    EXPECT_TRUE(runMainLoopUntil([&] { return contentAreaIs(TopLeftRect { 0, kScreenHeight - 240, 320, 240 }); }))
        << realContentArea().width << "x" << realContentArea().height;
}

TEST_F(GtkWindowTest, WithoutAWindowManagerThereIsNoNativeFullScreen)
{
    show();
    DesktopSystemVersion version;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    // gestalt returns 0 for a selector it knows and writes the answer through the pointer. The
    // minor version depends on the window manager: 7 here without one, 8 in the openbox test
    // below.
    EXPECT_EQ(version.gestalt(platform::gestaltSystemVersionMajor, &major), 0);
    EXPECT_EQ(version.gestalt(platform::gestaltSystemVersionMinor, &minor), 0);
    EXPECT_EQ(major, 10);
    EXPECT_EQ(minor, 7);
    std::int32_t untouched = 42;
    // An unknown selector gives a result other than 0 and leaves the caller's variable as it was.
    EXPECT_NE(version.gestalt(fourCharCode("cpu "), &untouched), 0);
    EXPECT_EQ(untouched, 42);

    window->setCollectionBehavior(platform::WindowCollectionBehaviorFullScreenPrimary);
    // The behaviour is set, so only the lack of a window manager can make this call do nothing.
    window->toggleFullScreen(nullptr);
    settle();
    EXPECT_TRUE(enters.empty());
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(GtkWindowTest, TheMainScreenIsTheWholeXvfbScreen)
{
    MonitorScreenList screens;
    platform::Screen* screen = screens.mainScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->frame(), base::makeRect(0, 0, kScreenWidth, kScreenHeight));
    EXPECT_EQ(screenAreaHeight(gdk_display_get_default()), kScreenHeight);
}

TEST_F(GtkWindowTest, PerformAfterDelayRunsTheActionOnceFromTheLoop)
{
    SystemLog log;
    MainLoopRunLoop runLoop(log);
    int runs = 0;
    runLoop.performAfterDelay(0.05, [&] { ++runs; });
    EXPECT_EQ(runs, 0) << "not before the loop runs";
    EXPECT_TRUE(runMainLoopUntil([&] { return runs > 0; }));
    // The wait above ends at the first run. The extra time, longer than the delay, would show a
    // second one.
    settle();
    EXPECT_EQ(runs, 1);
}

// The lines written to the log, in order.
class LinesLog final : public platform::Log {
public:
    void log(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A URL handler, registered in the private data and configuration folders
// as the default for the scheme "brindlewick-test", that writes the URL it
// was given to a file.
TEST(GtkWorkspaceTest, OpenURLHandsTheURLToTheDefaultHandlerAsItIs)
{
    std::string applications = XServerEnvironment::folder() + "/data/applications";
    std::filesystem::create_directories(applications);
    std::string received = XServerEnvironment::folder() + "/received";
    std::string handler = XServerEnvironment::folder() + "/handler";
    // The script writes to a ".part" file and renames it when done. The test waits for the final
    // name to exist, so without the rename it could read a file that is still empty or half
    // written.
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << received << ".part' && mv '" << received << ".part' '" << received << "'\n";
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    // The desktop entry ties the script to the scheme: "%u" stands for the single URL in the Exec
    // line, and the x-scheme-handler type names the scheme it takes.
    std::ofstream(applications + "/brindlewick-test-handler.desktop") << "[Desktop Entry]\nType=Application\nName=Test handler\nExec="
                                                                      << handler << " %u\nMimeType=x-scheme-handler/brindlewick-test;\nNoDisplay=true\n";
    std::filesystem::create_directories(XServerEnvironment::folder() + "/config");
    // Makes the entry the default for the scheme. The file lies in the private configuration
    // folder set up by the environment.
    std::ofstream(XServerEnvironment::folder() + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/brindlewick-test=brindlewick-test-handler.desktop\n";

    LinesLog log;
    DesktopWorkspace workspace(log);
    // A shell would end the command at ";" or "&" and expand $IFS to blanks, so it would run touch
    // and create the file "pwned". That file's absence after the loop shows that no shell read the
    // URL.
    std::string attack = "brindlewick-test://x;touch$IFS" + XServerEnvironment::folder() + "/pwned&(touch$IFS" + XServerEnvironment::folder() + "/pwned)";
    // Characters a shell would act on reach the handler untouched: nothing
    // between the shell and the handler interprets them.
    for (const std::string& text : { std::string("brindlewick-test://course/page?a=1&b=2"), attack }) {
        // Removes the result of the previous round. Otherwise the wait below would end at once and
        // the second URL would be compared with the first.
        std::filesystem::remove(received);
        std::optional<base::URL> url = base::URL::URLWithString(text);
        ASSERT_TRUE(url) << text;
        EXPECT_TRUE(workspace.openURL(*url)) << text;
        // The handler is a process of its own, so openURL can return before it has written
        // anything.
        EXPECT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(received); })) << text;
        EXPECT_EQ(testsupport::readTextFile(received), text);
    }
    EXPECT_FALSE(std::filesystem::exists(XServerEnvironment::folder() + "/pwned"));

    EXPECT_TRUE(log.lines.empty());

    // A scheme that nothing handles opens nothing, and says so once.
    EXPECT_FALSE(workspace.openURL(*base::URL::URLWithString("brindlewick-unhandled://page")));
    ASSERT_EQ(log.lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // What follows the colon is left open and shown on failure.
    EXPECT_EQ(log.lines[0].rfind("Cannot open brindlewick-unhandled://page with the desktop's default handler: ", 0), 0u) << log.lines[0];
}

// The same window with openbox managing the screen.
class GtkWindowWithOpenboxTest : public GtkPlatformTest {
protected:
    // Openbox runs only for the tests of this suite and is stopped after them, so the tests that
    // expect no window manager never share the screen with it.
    static void SetUpTestSuite()
    {
        s_openbox = std::make_unique<testsupport::Openbox>(XServerEnvironment::display());
        ASSERT_EQ(s_openbox->failure(), "");
        // Gives openbox time to take over the screen before the first window is mapped.
        settle();
    }

    static void TearDownTestSuite() { s_openbox.reset(); }

    static std::unique_ptr<testsupport::Openbox> s_openbox;
};

std::unique_ptr<testsupport::Openbox> GtkWindowWithOpenboxTest::s_openbox;

TEST_F(GtkWindowWithOpenboxTest, FrameRectForContentRectGivesTheContentItsSize)
{
    show();
    // The extents are not known as soon as the window is mapped, so the test waits until they are
    // no longer all zero. The sums below would prove nothing with zero extents.
    ASSERT_TRUE(runMainLoopUntil([&] { return window->frameExtents() != FrameExtents {}; })) << "openbox publishes no frame extents";
    FrameExtents extents = window->frameExtents();
    base::Rect content = base::makeRect(200, 100, 800, 600);
    base::Rect frame = window->frameRectForContentRect(content);
    EXPECT_EQ(frame.origin, content.origin);
    // The frame keeps the content's origin and only grows by its borders. With borders of 1 left
    // and right, a content width of 800 would give a frame width of 802.
    EXPECT_EQ(frame.size, (base::Size { 800.0f + extents.left + extents.right, 600.0f + extents.top + extents.bottom }));

    window->setFrame(frame, true, false);
    // The content size is right at once. Its real position and size are checked only after openbox
    // has answered.
    EXPECT_EQ(window->contentView().bounds().size, content.size);
    EXPECT_TRUE(runMainLoopUntil([&] {
        TopLeftRect area = realContentArea();
        return area.width == 800 && area.height == 600;
    })) << realContentArea().width << "x" << realContentArea().height;
    settle();
    // The window manager put the frame where it was asked to.
    EXPECT_EQ(window->frame(), frame);
    // The frame's left edge is at 200, so the content starts one left border further in.
    EXPECT_EQ(realContentArea().x, 200 + extents.left);
    // Counted from the top, the content's lower edge plus the bottom border is the frame's lower
    // edge: 1024 - 100 = 924.
    EXPECT_EQ(realContentArea().y + 600 + extents.bottom, kScreenHeight - 100);
}

TEST_F(GtkWindowWithOpenboxTest, NativeFullScreenPostsItsNotificationsWithTheWindowAsSender)
{
    show();
    DesktopSystemVersion version;
    std::int32_t minor = 0;
    EXPECT_EQ(version.gestalt(platform::gestaltSystemVersionMinor, &minor), 0);
    EXPECT_EQ(minor, 8);

    // Without the full-screen-primary behaviour the window stays as it is.
    window->toggleFullScreen(nullptr);
    settle();
    EXPECT_TRUE(enters.empty());
    EXPECT_TRUE(delegate.proposedSizes.empty());

    window->setCollectionBehavior(platform::WindowCollectionBehaviorFullScreenPrimary);
    // The delegate is asked for its size before this call returns, while the notification comes
    // later from the main loop, which is why only the second is waited for.
    window->toggleFullScreen(nullptr);
    EXPECT_EQ(delegate.proposedSizes, (std::vector<base::Size> { { kScreenWidth, kScreenHeight } }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !enters.empty(); }));
    // The senders are kept as plain addresses, so the window is converted to platform::Window
    // first: the address of a base can differ from that of the whole object.
    EXPECT_EQ(enters, (std::vector<const void*> { static_cast<const platform::Window*>(window.get()) }));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(runMainLoopUntil([&] { return window->contentView().bounds().size == base::Size { kScreenWidth, kScreenHeight }; }));
    EXPECT_EQ(delegate.resizes.back(), (base::Size { kScreenWidth, kScreenHeight }));

    window->toggleFullScreen(nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, (std::vector<const void*> { static_cast<const platform::Window*>(window.get()) }));
    EXPECT_FALSE(window->isFullScreen());
    // Leaving full screen brings back the default size the fixture gave the toplevel.
    EXPECT_TRUE(runMainLoopUntil([&] { return window->contentView().bounds().size == base::Size { 640, 480 }; }));
    // Waits for late reports from the window manager, so the counts below would show a
    // notification posted twice.
    settle();
    EXPECT_EQ(enters.size(), 1u);
    EXPECT_EQ(exits.size(), 1u);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServerEnvironment);
    // The environment's SetUp runs inside this call, before the first test, so the display is open
    // by the time a fixture creates its window. Googletest owns the environment and deletes it.
    return RUN_ALL_TESTS();
}
