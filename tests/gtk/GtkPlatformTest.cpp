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

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// X11 has its own Window and Screen, so the platform's are named in full.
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

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// Bounds a wait that fails; waits poll, so a passing one ends early. Generous
// for a loaded machine, where starting a handler process alone can take seconds.
constexpr auto kTimeout = std::chrono::seconds(15);

// Runs the main loop until `condition` holds or the time is up; returns
// whether it holds.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kTimeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        while (g_main_context_iteration(nullptr, FALSE)) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Lets the main loop handle what is pending, for about `duration`.
void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(200))
{
    runUntil([] { return false; }, duration);
}

// Starts a program with its output thrown away; descriptors without
// close-on-exec stay open in it.
pid_t spawn(const std::vector<std::string>& arguments, char** environment)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? pid : -1;
}

void stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

// The property `name` of the root window, or None when it is not set.
::Window rootWindowProperty(const char* name)
{
    GdkDisplay* display = gdk_display_get_default();
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    ::Window value = None;
    if (XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), gdk_x11_get_xatom_by_name_for_display(display, name), 0, 1, False,
            XA_WINDOW, &type, &format, &count, &remaining, &data)
            == Success
        && type == XA_WINDOW && count == 1)
        value = reinterpret_cast<::Window*>(data)[0];
    if (data)
        XFree(data);
    return value;
}

// One Xvfb for the whole program; GTK opens it once.
class XServerEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        m_xvfb = spawn({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0", screen, "-nolisten", "tcp" }, environ);
        close(fds[1]);
        ASSERT_GT(m_xvfb, 0) << "cannot start Xvfb";
        std::string number;
        pollfd reader { fds[0], POLLIN, 0 };
        while (number.empty() || number.back() != '\n') {
            ASSERT_GT(::poll(&reader, 1, int(std::chrono::milliseconds(kTimeout).count())), 0) << "Xvfb reported no display";
            char chunk[16];
            ssize_t count = read(fds[0], chunk, sizeof chunk);
            ASSERT_GT(count, 0) << "Xvfb ended";
            number.append(chunk, std::size_t(count));
        }
        close(fds[0]);
        number.pop_back();
        // A private data folder, where the URL test registers its handler.
        char folder[] = "/tmp/brindlewick-gtk-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("XDG_DATA_HOME", (m_folder + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_folder + "/config").c_str(), 1);
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "cannot open display :" << number;
    }

    void TearDown() override
    {
        stop(m_xvfb);
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    static const std::string& folder() { return m_folder; }

private:
    pid_t m_xvfb = -1;
    static std::string m_folder;
};

std::string XServerEnvironment::m_folder;

// Counts the window's calls and what the content view's bounds were then.
class RecordingDelegate final : public platform::WindowDelegate {
public:
    explicit RecordingDelegate(platform::Window*& window)
        : m_window(window)
    {
    }
    void windowDidResize(const base::Notification& notification) override
    {
        EXPECT_EQ(notification.object, static_cast<const void*>(m_window));
        resizes.push_back(m_window->contentView().bounds().size);
    }
    base::Size windowWillUseFullScreenContentSize(platform::Window&, base::Size proposedSize) override
    {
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
    GtkPlatformTest()
    {
        m_gtkWindow = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_default_size(m_gtkWindow, 640, 480);
        GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(m_gtkWindow), layout);
        window = std::make_unique<MainWindow>(m_gtkWindow, GTK_LAYOUT(layout), center);
        m_windowPointer = window.get();
        window->setDelegate(&delegate);
        center.addObserver(this, [this](const base::Notification& n) { enters.push_back(n.object); }, platform::WindowDidEnterFullScreenNotification);
        center.addObserver(this, [this](const base::Notification& n) { exits.push_back(n.object); }, platform::WindowDidExitFullScreenNotification);
    }

    ~GtkPlatformTest() override
    {
        window.reset();
        gtk_widget_destroy(GTK_WIDGET(m_gtkWindow));
        settle(std::chrono::milliseconds(20));
    }

    void show()
    {
        gtk_widget_show_all(GTK_WIDGET(m_gtkWindow));
        ASSERT_TRUE(runUntil([this] { return gtk_widget_get_mapped(GTK_WIDGET(m_gtkWindow)); }));
        settle();
        delegate.resizes.clear();
    }

    // The content area as the X server has it: top-left corner and size.
    TopLeftRect realContentArea() const
    {
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_gtkWindow));
        ::Window child;
        int x = 0;
        int y = 0;
        Display* xdisplay = GDK_WINDOW_XDISPLAY(gdkWindow);
        XTranslateCoordinates(xdisplay, GDK_WINDOW_XID(gdkWindow), DefaultRootWindow(xdisplay), 0, 0, &x, &y, &child);
        XWindowAttributes attributes;
        XGetWindowAttributes(xdisplay, GDK_WINDOW_XID(gdkWindow), &attributes);
        return TopLeftRect { x, y, attributes.width, attributes.height };
    }

    bool contentAreaIs(const TopLeftRect& expected) const { return realContentArea() == expected; }

    base::NotificationCenter center;
    std::unique_ptr<MainWindow> window;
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

    window->setFrame(frame, true, false);
    EXPECT_EQ(window->frame(), frame);
    EXPECT_EQ(window->contentView().bounds(), base::makeRect(0, 0, 800, 600));
    ASSERT_EQ(delegate.resizes, (std::vector<base::Size> { { 800, 600 } }));

    // The X server gets the same: the top edge is 1024 - (200 + 600) from
    // the top of the screen.
    TopLeftRect expected { 100, kScreenHeight - 800, 800, 600 };
    EXPECT_TRUE(runUntil([&] { return contentAreaIs(expected); }));
    settle();
    EXPECT_EQ(window->frame(), frame);
    EXPECT_EQ(delegate.resizes.size(), 1u) << "the confirmation of the same size is no second resize";

    // A move alone is no resize.
    window->setFrame(base::makeRect(0, 0, 800, 600), true, false);
    EXPECT_TRUE(runUntil([&] { return contentAreaIs(TopLeftRect { 0, kScreenHeight - 600, 800, 600 }); }));
    EXPECT_EQ(delegate.resizes.size(), 1u);
}

TEST_F(GtkWindowTest, AScreenSizedFrameIsTakenWhileTheWindowIsFixed)
{
    window->setContentAspectRatio(base::Size { 1024, 768 });
    show();
    // What emulated full screen does: fix the size, then cover the screen,
    // which is not 4:3.
    window->setShowsResizeIndicator(false);
    window->setFrame(base::makeRect(0, 0, kScreenWidth, kScreenHeight), true, false);
    EXPECT_TRUE(runUntil([&] { return contentAreaIs(TopLeftRect { 0, 0, kScreenWidth, kScreenHeight }); }))
        << realContentArea().width << "x" << realContentArea().height;
    settle();
    EXPECT_EQ(window->frame(), base::makeRect(0, 0, kScreenWidth, kScreenHeight));
    EXPECT_EQ(delegate.resizes.back(), (base::Size { kScreenWidth, kScreenHeight }));

    // And back again.
    window->setShowsResizeIndicator(true);
    window->setFrame(base::makeRect(128, 128, 1024, 768), true, false);
    EXPECT_TRUE(runUntil([&] { return contentAreaIs(TopLeftRect { 128, kScreenHeight - 896, 1024, 768 }); }));
}

TEST_F(GtkWindowTest, ContentViewChildrenKeepTheirPlaceFromTheLowerLeftCorner)
{
    show();
    window->setFrame(base::makeRect(0, 0, 640, 480), true, false);
    PlainMovieView cover(window->contentView().bounds());
    PlainMovieView small(base::makeRect(10, 20, 100, 50));
    window->contentView().addSubview(cover);
    window->contentView().addSubview(small);
    auto allocationOf = [](PlainMovieView& view) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(view.viewWidget().widget(), &allocation);
        return TopLeftRect { allocation.x, allocation.y, allocation.width, allocation.height };
    };
    EXPECT_TRUE(runUntil([&] { return allocationOf(cover) == TopLeftRect { 0, 0, 640, 480 }; }));
    EXPECT_TRUE(runUntil([&] { return allocationOf(small) == TopLeftRect { 10, 480 - 70, 100, 50 }; }));

    // The window grows; the small view stays 20 above the bottom edge, and
    // the cover follows a new frame at once.
    window->setFrame(base::makeRect(0, 0, 800, 600), true, false);
    cover.setFrame(window->contentView().bounds());
    EXPECT_EQ(cover.frame(), base::makeRect(0, 0, 800, 600));
    EXPECT_TRUE(runUntil([&] { return allocationOf(cover) == TopLeftRect { 0, 0, 800, 600 }; }));
    EXPECT_TRUE(runUntil([&] { return allocationOf(small) == TopLeftRect { 10, 600 - 70, 100, 50 }; }));

    // A view as large as the window does not keep the window from getting
    // smaller.
    window->setFrame(base::makeRect(0, 0, 320, 240), true, false);
    EXPECT_TRUE(runUntil([&] { return contentAreaIs(TopLeftRect { 0, kScreenHeight - 240, 320, 240 }); }))
        << realContentArea().width << "x" << realContentArea().height;
}

TEST_F(GtkWindowTest, WithoutAWindowManagerThereIsNoNativeFullScreen)
{
    show();
    DesktopSystemVersion version;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    EXPECT_EQ(version.gestalt(platform::gestaltSystemVersionMajor, &major), 0);
    EXPECT_EQ(version.gestalt(platform::gestaltSystemVersionMinor, &minor), 0);
    EXPECT_EQ(major, 10);
    EXPECT_EQ(minor, 7);
    std::int32_t untouched = 42;
    EXPECT_NE(version.gestalt(fourCharCode("cpu "), &untouched), 0);
    EXPECT_EQ(untouched, 42);

    window->setCollectionBehavior(platform::WindowCollectionBehaviorFullScreenPrimary);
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
    EXPECT_TRUE(runUntil([&] { return runs > 0; }));
    settle();
    EXPECT_EQ(runs, 1);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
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
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << received << ".part' && mv '" << received << ".part' '" << received << "'\n";
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    std::ofstream(applications + "/brindlewick-test-handler.desktop") << "[Desktop Entry]\nType=Application\nName=Test handler\nExec="
                                                                      << handler << " %u\nMimeType=x-scheme-handler/brindlewick-test;\nNoDisplay=true\n";
    std::filesystem::create_directories(XServerEnvironment::folder() + "/config");
    std::ofstream(XServerEnvironment::folder() + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/brindlewick-test=brindlewick-test-handler.desktop\n";

    LinesLog log;
    DesktopWorkspace workspace(log);
    std::string attack = "brindlewick-test://x;touch$IFS" + XServerEnvironment::folder() + "/pwned&(touch$IFS" + XServerEnvironment::folder() + "/pwned)";
    // Characters a shell would act on reach the handler untouched: nothing
    // between the shell and the handler interprets them.
    for (const std::string& text : { std::string("brindlewick-test://course/page?a=1&b=2"), attack }) {
        std::filesystem::remove(received);
        std::optional<base::URL> url = base::URL::URLWithString(text);
        ASSERT_TRUE(url) << text;
        EXPECT_TRUE(workspace.openURL(*url)) << text;
        EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(received); })) << text;
        EXPECT_EQ(readFile(received), text);
    }
    EXPECT_FALSE(std::filesystem::exists(XServerEnvironment::folder() + "/pwned"));

    EXPECT_TRUE(log.lines.empty());

    // A scheme that nothing handles opens nothing, and says so once.
    EXPECT_FALSE(workspace.openURL(*base::URL::URLWithString("brindlewick-unhandled://page")));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Cannot open brindlewick-unhandled://page with the desktop's default handler: ", 0), 0u) << log.lines[0];
}

// The same window with openbox managing the screen.
class GtkWindowWithOpenboxTest : public GtkPlatformTest {
protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/brindlewick-openbox-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_home = folder;
        std::vector<std::string> variables { std::string("DISPLAY=") + getenv("DISPLAY"), "HOME=" + s_home,
            std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin") };
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        s_openbox = spawn({ "openbox", "--sm-disable" }, environment.data());
        ASSERT_GT(s_openbox, 0) << "cannot start openbox";
        ASSERT_TRUE(runUntil([] { return rootWindowProperty("_NET_SUPPORTING_WM_CHECK") != None; })) << "openbox did not start";
        settle();
    }

    static void TearDownTestSuite()
    {
        stop(s_openbox);
        if (!s_home.empty())
            std::filesystem::remove_all(s_home);
    }

    static pid_t s_openbox;
    static std::string s_home;
};

pid_t GtkWindowWithOpenboxTest::s_openbox = -1;
std::string GtkWindowWithOpenboxTest::s_home;

TEST_F(GtkWindowWithOpenboxTest, FrameRectForContentRectGivesTheContentItsSize)
{
    show();
    ASSERT_TRUE(runUntil([&] { return window->frameExtents() != FrameExtents {}; })) << "openbox publishes no frame extents";
    FrameExtents extents = window->frameExtents();
    base::Rect content = base::makeRect(200, 100, 800, 600);
    base::Rect frame = window->frameRectForContentRect(content);
    EXPECT_EQ(frame.origin, content.origin);
    EXPECT_EQ(frame.size, (base::Size { 800.0f + extents.left + extents.right, 600.0f + extents.top + extents.bottom }));

    window->setFrame(frame, true, false);
    EXPECT_EQ(window->contentView().bounds().size, content.size);
    EXPECT_TRUE(runUntil([&] {
        TopLeftRect area = realContentArea();
        return area.width == 800 && area.height == 600;
    })) << realContentArea().width << "x" << realContentArea().height;
    settle();
    // The window manager put the frame where it was asked to.
    EXPECT_EQ(window->frame(), frame);
    EXPECT_EQ(realContentArea().x, 200 + extents.left);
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
    window->toggleFullScreen(nullptr);
    EXPECT_EQ(delegate.proposedSizes, (std::vector<base::Size> { { kScreenWidth, kScreenHeight } }));
    ASSERT_TRUE(runUntil([&] { return !enters.empty(); }));
    EXPECT_EQ(enters, (std::vector<const void*> { static_cast<const platform::Window*>(window.get()) }));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(runUntil([&] { return window->contentView().bounds().size == base::Size { kScreenWidth, kScreenHeight }; }));
    EXPECT_EQ(delegate.resizes.back(), (base::Size { kScreenWidth, kScreenHeight }));

    window->toggleFullScreen(nullptr);
    ASSERT_TRUE(runUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, (std::vector<const void*> { static_cast<const platform::Window*>(window.get()) }));
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(runUntil([&] { return window->contentView().bounds().size == base::Size { 640, 480 }; }));
    settle();
    EXPECT_EQ(enters.size(), 1u);
    EXPECT_EQ(exits.size(), 1u);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServerEnvironment);
    return RUN_ALL_TESTS();
}
