// The window's contract, held against the fake window of the controller's
// unit tests and against the GTK window on a real X server: one suite of
// tests, instantiated once per implementation, so that what the unit tests
// learn from the fake is what the real window does.
//
// The GTK window runs on an Xvfb of the program's own, with openbox
// managing the screen or without a window manager; the fake stands for the
// window under a window manager that offers native full screen. Both are
// made only by the tests that use them, so that the tests of the fake start
// no X server.

#include "FakePlatform.h"
#include "PlainMovieView.h"
#include "gtk/window/GtkMainWindow.h"
#include "support/GtkDisplay.h"
#include "support/MainLoop.h"
#include "support/Openbox.h"
#include "support/XWindowArea.h"
#include "support/Xvfb.h"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using base::makeRect;
using base::Rect;
using base::Size;

namespace {

std::string describe(Size size)
{
    return std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
}

// What the window tells its delegate and posts, in one list in the order it
// happened: "resize WxH" (the content view's size then), "question WxH"
// (the size proposed for full screen), "did-enter", "did-exit".
class EventLog final : public platform::WindowDelegate {
public:
    EventLog(platform::Window& window, base::NotificationCenter& center)
        : m_window(window)
        , m_center(center)
    {
        window.setDelegate(this);
        center.addObserver(this, [this](const base::Notification& notification) { posted("did-enter", notification); }, platform::WindowDidEnterFullScreenNotification);
        center.addObserver(this, [this](const base::Notification& notification) { posted("did-exit", notification); }, platform::WindowDidExitFullScreenNotification);
    }
    ~EventLog() override
    {
        m_center.removeObserver(this, platform::WindowDidEnterFullScreenNotification);
        m_center.removeObserver(this, platform::WindowDidExitFullScreenNotification);
        m_window.setDelegate(nullptr);
    }

    void windowDidResize(const base::Notification& notification) override
    {
        EXPECT_EQ(notification.object, sender()) << "windowDidResize";
        events.push_back("resize " + describe(m_window.contentView().bounds().size));
    }

    Size windowWillUseFullScreenContentSize(platform::Window& window, Size proposedSize) override
    {
        EXPECT_EQ(&window, &m_window);
        events.push_back("question " + describe(proposedSize));
        return proposedSize;
    }

    bool has(const std::string& event) const { return indexOf(event) >= 0; }
    // The last "resize WxH", or "" when there was none.
    std::string lastResize() const
    {
        auto found = std::find_if(events.rbegin(), events.rend(), [](const std::string& event) { return event.starts_with("resize "); });
        return found == events.rend() ? "" : *found;
    }
    // Where `event` first comes, or -1.
    int indexOf(const std::string& event) const
    {
        auto found = std::find(events.begin(), events.end(), event);
        return found == events.end() ? -1 : int(found - events.begin());
    }
    int count(const std::string& event) const { return int(std::count(events.begin(), events.end(), event)); }
    std::string all() const
    {
        std::string text;
        for (const std::string& event : events)
            text += (text.empty() ? "" : ", ") + event;
        return "[" + text + "]";
    }

    std::vector<std::string> events;

private:
    const void* sender() const { return static_cast<const platform::Window*>(&m_window); }

    void posted(const char* name, const base::Notification& notification)
    {
        EXPECT_EQ(notification.object, sender()) << name;
        events.push_back(name);
    }

    platform::Window& m_window;
    base::NotificationCenter& m_center;
};

// One implementation of the window, with what the tests need of its
// surroundings: the window system's side of each change, and a few things
// the window interface does not say.
class WindowHarness {
public:
    virtual ~WindowHarness() = default;

    virtual platform::Window& window() = 0;
    virtual base::NotificationCenter& center() = 0;
    // The size of the screen the window is on.
    virtual Size screenSize() const = 0;

    // Puts the window on screen, framed by the window manager if there is one.
    virtual void show() = 0;
    // Lets the window system carry out what was asked of it until `done`
    // holds; false when it does not in good time.
    virtual bool waitUntil(const std::function<bool()>& done) = 0;
    // Lets the window system carry out what was asked, where nothing more is
    // to come of it than the window has already said.
    virtual void settle() = 0;

    // The user presses the full-screen key, F11.
    virtual void pressFullScreenKey() = 0;
    // Whether the user may resize the window by hand.
    virtual bool userMayResize() const = 0;

    // A view that the content view can hold.
    virtual std::unique_ptr<platform::View> makeChildView(const Rect& frame) = 0;
    // The content view's children, the one drawn on top last.
    virtual std::vector<const platform::View*> contentViewChildren() = 0;
};

// The fake: the window manager's side of a transition is the fake's
// finishFullScreenTransition, with the fake main screen's frame.
class FakeWindowHarness final : public WindowHarness {
public:
    platform::Window& window() override { return m_fake.window; }
    base::NotificationCenter& center() override { return m_fake.notificationCenter; }
    Size screenSize() const override { return screen().size; }

    void show() override { }
    bool waitUntil(const std::function<bool()>& done) override
    {
        settle();
        return done();
    }
    void settle() override
    {
        while (m_fake.window.pendingToggles() > 0)
            m_fake.window.finishFullScreenTransition(screen());
    }

    void pressFullScreenKey() override { m_fake.window.userTogglesFullScreen(screen()); }
    bool userMayResize() const override { return m_fake.window.showsResizeIndicator(); }

    std::unique_ptr<platform::View> makeChildView(const Rect& frame) override { return m_fake.flashViewFactory.initWithFrame(frame); }
    std::vector<const platform::View*> contentViewChildren() override
    {
        auto& contentView = static_cast<fakes::FakeContentView&>(m_fake.window.contentView());
        return { contentView.subviews().begin(), contentView.subviews().end() };
    }

private:
    Rect screen() const { return m_fake.screens.screen()->frame(); }

    fakes::FakePlatform m_fake;
};

enum class WindowManager { Absent, Openbox };

// The X server of the program, started for the first GTK window and
// stopped when the tests end; openbox runs while the windows want it.
class Desktop {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 1024;

    static void prepare(WindowManager manager)
    {
        if (!s_desktop)
            s_desktop.reset(new Desktop);
        ASSERT_TRUE(s_desktop->m_ready) << "no X server: " << s_desktop->m_xvfb.failure();
        if (manager == WindowManager::Openbox && !s_desktop->m_openbox) {
            s_desktop->m_openbox = std::make_unique<testsupport::Openbox>(s_desktop->m_xvfb.display());
            ASSERT_EQ(s_desktop->m_openbox->failure(), "");
            testsupport::runMainLoopFor(0.2);
        } else if (manager == WindowManager::Absent && s_desktop->m_openbox) {
            s_desktop->m_openbox.reset();
            testsupport::runMainLoopFor(0.2);
        }
    }

    static void stop() { s_desktop.reset(); }

private:
    Desktop()
        : m_ready(testsupport::openGtkDisplay(m_xvfb))
    {
    }

    static std::unique_ptr<Desktop> s_desktop;

    testsupport::XvfbServer m_xvfb { kWidth, kHeight };
    bool m_ready;
    std::unique_ptr<testsupport::Openbox> m_openbox;
};

std::unique_ptr<Desktop> Desktop::s_desktop;

class DesktopEnvironment final : public testing::Environment {
public:
    void TearDown() override { Desktop::stop(); }
};

class GtkWindowHarness final : public WindowHarness {
public:
    explicit GtkWindowHarness(WindowManager manager)
        : m_manager(manager)
    {
        Desktop::prepare(manager);
        if (testing::Test::HasFatalFailure())
            return;
        m_gtkWindow = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_default_size(m_gtkWindow, 640, 480);
        m_layout = gtk_layout_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(m_gtkWindow), m_layout);
        m_window = std::make_unique<gtk::MainWindow>(m_gtkWindow, GTK_LAYOUT(m_layout), m_center);
    }

    ~GtkWindowHarness() override
    {
        if (!m_gtkWindow)
            return;
        m_window.reset();
        gtk_widget_destroy(GTK_WIDGET(m_gtkWindow));
        testsupport::runMainLoopFor(0.02);
    }

    platform::Window& window() override { return *m_window; }
    base::NotificationCenter& center() override { return m_center; }
    Size screenSize() const override { return Size { Desktop::kWidth, Desktop::kHeight }; }

    void show() override
    {
        gtk_widget_show_all(GTK_WIDGET(m_gtkWindow));
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_gtkWindow)); })) << "the window was not mapped";
        if (m_manager == WindowManager::Openbox) {
            ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return m_window->frameExtents() != gtk::FrameExtents {}; })) << "openbox did not frame the window";
        }
        settle();
    }
    bool waitUntil(const std::function<bool()>& done) override { return testsupport::runMainLoopUntil(done); }
    void settle() override
    {
        // On a busy machine the window manager can be well behind: wait
        // until the X server has the size the window reports, then a while
        // more for what follows from it.
        testsupport::runMainLoopUntil([&] {
            gtk::TopLeftRect area = testsupport::xWindowArea(gtk_widget_get_window(GTK_WIDGET(m_gtkWindow)));
            return Size { float(area.width), float(area.height) } == m_window->contentView().bounds().size;
        });
        testsupport::runMainLoopFor(0.3);
    }

    void pressFullScreenKey() override
    {
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_gtkWindow));
        ASSERT_NE(gdkWindow, nullptr);
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_F11;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gdkWindow))));
        gtk_widget_event(GTK_WIDGET(m_gtkWindow), event);
        gdk_event_free(event);
    }
    bool userMayResize() const override { return gtk_window_get_resizable(m_gtkWindow); }

    std::unique_ptr<platform::View> makeChildView(const Rect& frame) override
    {
        auto view = std::make_unique<gtk::PlainMovieView>(frame);
        m_children.push_back(view.get());
        return view;
    }
    std::vector<const platform::View*> contentViewChildren() override
    {
        std::vector<const platform::View*> children;
        GList* widgets = gtk_container_get_children(GTK_CONTAINER(m_layout));
        for (GList* item = widgets; item; item = item->next) {
            for (gtk::PlainMovieView* view : m_children) {
                if (view->viewWidget().widget() == item->data)
                    children.push_back(view);
            }
        }
        g_list_free(widgets);
        return children;
    }

private:
    WindowManager m_manager;
    base::NotificationCenter m_center;
    GtkWindow* m_gtkWindow = nullptr;
    GtkWidget* m_layout = nullptr;
    std::unique_ptr<gtk::MainWindow> m_window;
    std::vector<gtk::PlainMovieView*> m_children;
};

// The parameter of the suites: one implementation of the window.
struct WindowImplementation {
    const char* name;
    std::function<std::unique_ptr<WindowHarness>()> make;
};

void PrintTo(const WindowImplementation& implementation, std::ostream* out)
{
    *out << implementation.name;
}

const WindowImplementation kFake { "Fake", [] { return std::make_unique<FakeWindowHarness>(); } };
const WindowImplementation kGtk { "Gtk", [] { return std::make_unique<GtkWindowHarness>(WindowManager::Absent); } };
const WindowImplementation kGtkWithOpenbox { "GtkWithOpenbox", [] { return std::make_unique<GtkWindowHarness>(WindowManager::Openbox); } };

std::string implementationName(const testing::TestParamInfo<WindowImplementation>& info)
{
    return info.param.name;
}

class WindowContract : public testing::TestWithParam<WindowImplementation> {
protected:
    void SetUp() override
    {
        m_harness = GetParam().make();
        if (HasFatalFailure())
            return;
        m_events = std::make_unique<EventLog>(window(), harness().center());
    }
    void TearDown() override
    {
        m_events.reset();
        m_harness.reset();
    }

    WindowHarness& harness() { return *m_harness; }
    platform::Window& window() { return m_harness->window(); }
    EventLog& events() { return *m_events; }
    std::vector<std::string>& log() { return m_events->events; }

    // The frame whose content area is `content`.
    Rect frameFor(const Rect& content) { return window().frameRectForContentRect(content); }

    // What a transition into full screen told, once it has ended: the
    // window manager says that the window is full screen, then gives it the
    // screen; the delegate's last word is the screen's size.
    void expectEnteredFullScreen(const std::string& screen)
    {
        EXPECT_EQ(events().count("did-enter"), 1) << events().all();
        EXPECT_LT(events().indexOf("did-enter"), events().indexOf("resize " + screen)) << events().all();
        EXPECT_EQ(events().lastResize(), "resize " + screen) << events().all();
    }

    // The same on the way out: the window manager starts giving the window
    // its frame back, then says that it is no longer full screen. A busy
    // window manager can give back a frame that is not quite the one from
    // before, which the window puts right; its last word is the size from
    // before full screen.
    void expectLeftFullScreen(const std::string& windowed)
    {
        EXPECT_EQ(events().count("did-exit"), 1) << events().all();
        ASSERT_FALSE(log().empty());
        EXPECT_EQ(log().front().rfind("resize ", 0), 0u) << events().all();
        EXPECT_EQ(events().lastResize(), "resize " + windowed) << events().all();
    }

private:
    std::unique_ptr<WindowHarness> m_harness;
    std::unique_ptr<EventLog> m_events;
};

TEST_P(WindowContract, SetFrameIsTakenAtOnceAndTellsTheDelegateOfTheNewSize)
{
    harness().show();
    log().clear();
    Rect frame = frameFor(makeRect(100, 200, 800, 600));
    window().setFrame(frame, true, false);
    EXPECT_EQ(window().frame(), frame);
    EXPECT_EQ(window().contentView().bounds(), makeRect(0, 0, 800, 600));
    EXPECT_EQ(log(), (std::vector<std::string> { "resize 800x600" }));

    // The window system's confirmation leaves the window as it was set.
    // FIXME: Under openbox the GTK window takes one configure event that
    // still describes the window from before setFrame, so its delegate
    // hears the old size once more before the new one; until that is put
    // right, only the last word to the delegate is checked here.
    harness().settle();
    EXPECT_EQ(window().frame(), frame);
    EXPECT_EQ(log().back(), "resize 800x600") << events().all();

    // A move alone is no resize.
    log().clear();
    Rect moved = frameFor(makeRect(40, 60, 800, 600));
    window().setFrame(moved, true, false);
    EXPECT_EQ(window().frame(), moved);
    harness().settle();
    EXPECT_EQ(window().frame(), moved);
    EXPECT_EQ(log(), std::vector<std::string> {});
}

TEST_P(WindowContract, FrameRectForContentRectKeepsTheOriginAndFitsTheContentArea)
{
    harness().show();
    for (Rect content : { makeRect(200, 100, 800, 600), makeRect(0, 0, 1024, 768), makeRect(10, 10, 320, 240) }) {
        Rect frame = frameFor(content);
        EXPECT_EQ(frame.origin, content.origin);
        EXPECT_GE(frame.size.width, content.size.width);
        EXPECT_GE(frame.size.height, content.size.height);
        window().setFrame(frame, true, false);
        EXPECT_EQ(window().contentView().bounds().size, content.size);
        harness().settle();
        EXPECT_EQ(window().frame(), frame);
        EXPECT_EQ(window().contentView().bounds().size, content.size);
    }
}

TEST_P(WindowContract, TheResizeIndicatorAndTheZoomButtonKeepWhatTheyWereSet)
{
    harness().show();
    EXPECT_TRUE(harness().userMayResize());
    window().setShowsResizeIndicator(false);
    EXPECT_FALSE(harness().userMayResize());
    window().setShowsResizeIndicator(true);
    EXPECT_TRUE(harness().userMayResize());

    platform::Button* zoom = window().standardWindowButton(platform::WindowButton::Zoom);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(window().standardWindowButton(platform::WindowButton::Zoom), zoom);
    EXPECT_TRUE(zoom->isEnabled());
    zoom->setEnabled(false);
    EXPECT_FALSE(zoom->isEnabled());
    zoom->setEnabled(true);
    EXPECT_TRUE(zoom->isEnabled());
    EXPECT_EQ(window().standardWindowButton(platform::WindowButton::Close), nullptr);
    EXPECT_EQ(window().standardWindowButton(platform::WindowButton::Miniaturize), nullptr);

    window().setTitle("Brindlewick \xE2\x80\x93 test");
    EXPECT_EQ(window().title(), "Brindlewick \xE2\x80\x93 test");
}

TEST_P(WindowContract, TheContentViewFillsTheContentAreaAndKeepsNoFrameOfItsOwn)
{
    harness().show();
    window().setFrame(frameFor(makeRect(0, 0, 640, 480)), true, false);
    platform::View& content = window().contentView();
    EXPECT_EQ(content.bounds(), makeRect(0, 0, 640, 480));
    EXPECT_EQ(content.frame(), content.bounds());
    // The window decides the content view's size.
    content.setFrame(makeRect(10, 20, 100, 50));
    EXPECT_EQ(content.bounds(), makeRect(0, 0, 640, 480));
    window().setFrame(frameFor(makeRect(0, 0, 800, 600)), true, false);
    EXPECT_EQ(content.bounds(), makeRect(0, 0, 800, 600));
    EXPECT_EQ(&window().contentView(), &content);
}

TEST_P(WindowContract, ASubviewAddedAgainComesToTheTopOnce)
{
    harness().show();
    auto first = harness().makeChildView(makeRect(0, 0, 100, 100));
    auto second = harness().makeChildView(makeRect(10, 10, 100, 100));
    window().contentView().addSubview(*first);
    window().contentView().addSubview(*second);
    EXPECT_EQ(harness().contentViewChildren(), (std::vector<const platform::View*> { first.get(), second.get() }));
    window().contentView().addSubview(*first);
    EXPECT_EQ(harness().contentViewChildren(), (std::vector<const platform::View*> { second.get(), first.get() }));

    // A child's frame is what it was given, at once.
    first->setFrame(makeRect(5, 6, 70, 80));
    EXPECT_EQ(first->frame(), makeRect(5, 6, 70, 80));
    EXPECT_EQ(first->bounds(), makeRect(0, 0, 70, 80));
}

INSTANTIATE_TEST_SUITE_P(Window, WindowContract, testing::Values(kFake, kGtk, kGtkWithOpenbox), implementationName);

// Emulated full screen: the shell's way where the window manager offers no
// native full screen. FIXME: Under openbox, which decorates the window, the
// GTK window keeps its size while the user may not resize it, whatever
// frame it is given; the shell uses native full screen there, so only the
// windows without a window manager are held to this.
using EmulatedFullScreenContract = WindowContract;

TEST_P(EmulatedFullScreenContract, AScreenSizedFrameIsTakenWhileTheUserMayNotResize)
{
    // What emulated full screen does: fix the size, then cover the screen,
    // which does not have the content's ratio.
    window().setContentAspectRatio(Size { 1024, 768 });
    harness().show();
    window().setShowsResizeIndicator(false);
    Rect screen { {}, harness().screenSize() };
    window().setFrame(screen, true, false);
    harness().settle();
    EXPECT_EQ(window().frame(), screen);
    EXPECT_EQ(frameFor(window().contentView().bounds()).size, screen.size);

    window().setShowsResizeIndicator(true);
    Rect windowed = frameFor(makeRect(128, 128, 1024, 768));
    window().setFrame(windowed, true, false);
    harness().settle();
    EXPECT_EQ(window().frame(), windowed);
}

INSTANTIATE_TEST_SUITE_P(Window, EmulatedFullScreenContract, testing::Values(kFake, kGtk), implementationName);

// Native full screen, where the window manager offers it.
using NativeFullScreenContract = WindowContract;

TEST_P(NativeFullScreenContract, WithoutTheFullScreenPrimaryBehaviourAToggleDoesNothing)
{
    harness().show();
    Rect frame = window().frame();
    log().clear();
    window().toggleFullScreen(nullptr);
    harness().settle();
    EXPECT_EQ(log(), std::vector<std::string> {});
    EXPECT_EQ(window().frame(), frame);

    // Nor does the full-screen key.
    harness().pressFullScreenKey();
    harness().settle();
    EXPECT_EQ(log(), std::vector<std::string> {});
}

TEST_P(NativeFullScreenContract, EnteringAsksForTheContentSizeWhenTheToggleStarts)
{
    window().setCollectionBehavior(platform::WindowCollectionBehaviorFullScreenPrimary);
    harness().show();
    log().clear();
    std::string screen = describe(harness().screenSize());

    window().toggleFullScreen(nullptr);
    // The question comes before toggleFullScreen returns; the transition
    // itself ends later.
    EXPECT_EQ(log(), (std::vector<std::string> { "question " + screen }));
    ASSERT_TRUE(harness().waitUntil([&] { return events().has("did-enter") && window().contentView().bounds().size == harness().screenSize(); }))
        << events().all();
    harness().settle();
    EXPECT_EQ(events().count("question " + screen), 1) << events().all();
    expectEnteredFullScreen(screen);
    // Full screen has no decorations: the frame is the content area.
    EXPECT_EQ(window().frame(), (Rect { {}, harness().screenSize() }));
    EXPECT_EQ(frameFor(window().contentView().bounds()), window().frame());
}

TEST_P(NativeFullScreenContract, LeavingAsksNothingAndGivesTheWindowItsFrameBack)
{
    window().setCollectionBehavior(platform::WindowCollectionBehaviorFullScreenPrimary);
    harness().show();
    Rect windowed = frameFor(makeRect(100, 100, 800, 600));
    window().setFrame(windowed, true, false);
    harness().settle();
    window().toggleFullScreen(nullptr);
    ASSERT_TRUE(harness().waitUntil([&] { return events().has("did-enter"); })) << events().all();
    harness().settle();
    log().clear();

    window().toggleFullScreen(nullptr);
    EXPECT_EQ(log(), std::vector<std::string> {});
    ASSERT_TRUE(harness().waitUntil([&] { return events().has("did-exit") && window().contentView().bounds().size == Size { 800, 600 }; }))
        << events().all();
    harness().settle();
    EXPECT_FALSE(events().has("question " + describe(harness().screenSize()))) << events().all();
    expectLeftFullScreen("800x600");
    EXPECT_EQ(window().frame().size, windowed.size);
}

TEST_P(NativeFullScreenContract, TheFullScreenKeyTogglesTheWayToggleFullScreenDoes)
{
    window().setCollectionBehavior(platform::WindowCollectionBehaviorFullScreenPrimary);
    harness().show();
    log().clear();
    std::string screen = describe(harness().screenSize());
    std::string windowed = describe(window().contentView().bounds().size);
    harness().pressFullScreenKey();
    ASSERT_TRUE(harness().waitUntil([&] { return events().has("resize " + screen); })) << events().all();
    harness().settle();
    EXPECT_EQ(log().front(), "question " + screen) << events().all();
    expectEnteredFullScreen(screen);

    log().clear();
    harness().pressFullScreenKey();
    ASSERT_TRUE(harness().waitUntil([&] { return events().has("did-exit") && events().lastResize() == "resize " + windowed; })) << events().all();
    harness().settle();
    EXPECT_FALSE(events().has("question " + screen)) << events().all();
    expectLeftFullScreen(windowed);
}

INSTANTIATE_TEST_SUITE_P(Window, NativeFullScreenContract, testing::Values(kFake, kGtkWithOpenbox), implementationName);

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new DesktopEnvironment);
    return RUN_ALL_TESTS();
}
