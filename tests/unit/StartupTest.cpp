/*
 * Checks the controller from construction through awakeFromNib and launch to its destruction,
 * against a fake platform that records calls and holds the window, screen, bundle and log. Tests
 * set the system version, screen or resources first and then launch, because start-up reads them
 * to pick the plug-in, the full-screen mechanism and the content size. The recorded calls show the
 * order of the steps, and the movie view and log show whether the main movie was handed over.
 */
#include "ArchiveTestSupport.h"
#include "ControllerTestSupport.h"
#include "support/TemporaryDirectory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace base;
using namespace platform;
using fakes::describe;

namespace {

TEST_F(ControllerTest, NewControllerHasEveryFieldZeroOrAbsent)
{
    EXPECT_EQ(controller.headerSz, 0);
    for (auto byte : controller.headerData)
        ASSERT_EQ(byte, 0);
    EXPECT_EQ(controller.windowFrame, Rect {});
    EXPECT_EQ(controller.isFullScreen, 0);
    EXPECT_EQ(controller.startOffset, 0);
    EXPECT_EQ(controller.endOffset, 0);
    EXPECT_EQ(controller.flashView, nullptr);
    EXPECT_EQ(controller.sound, nullptr);
    EXPECT_EQ(controller.gIsRecording, 0);
    EXPECT_EQ(controller._audioRecorder, nullptr);
    EXPECT_FALSE(controller.recorderError.has_value());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(controller.key1[i], 0);
        EXPECT_EQ(controller.iv1[i], 0);
    }
    // The one exception: the checksum table is filled at construction.
    EXPECT_EQ(controller.MyCRC32.table()[1], 0x77073096u);
}

TEST_F(ControllerTest, AwakeFromNibSetsTheTitleWithTwoEnDashes)
{
    controller.awakeFromNib();
    // The three escaped bytes are the UTF-8 form of an en dash. The space after them also ends the
    // hex escape, which would otherwise take in a following hex digit.
    EXPECT_EQ(fake.window.title(), "Brindlewick \xE2\x80\x93 Level 1 \xE2\x80\x93 Second Edition");
    // Both observers are removed again when the controller is destroyed, as the teardown test at
    // the end checks.
    EXPECT_EQ(fake.notificationCenter.observerCount(), 2u);
}

TEST_F(ControllerTest, WindowPropertyReturnsTheConnectedWindow)
{
    EXPECT_EQ(controller.window(), &fake.window);
}

TEST_F(ControllerTest, ClosingTheLastWindowEndsTheApplication)
{
    EXPECT_TRUE(controller.applicationShouldTerminateAfterLastWindowClosed(fake.application));
}

TEST_F(ControllerTest, LogWritesTheTextAsItIs)
{
    // The text is full of format specifiers; used as a format string it would come out changed or
    // read arguments that do not exist.
    controller.appendMessageToLog("100% %@ %s done");
    ASSERT_EQ(fake.log.m_lines.size(), 1u);
    EXPECT_EQ(fake.log.m_lines[0], "100% %@ %s done");
}

TEST_F(ControllerTest, LaunchPaintsBlackAndClearsTheFlags)
{
    // The flags are set before launch, since a fresh controller has them at zero and clearing them
    // could not be seen.
    controller.isFullScreen = 1;
    controller.gIsRecording = 1;
    // Version 10.7 is below the limit for native full screen, so start-up takes the emulated way.
    fake.systemVersion.setVersion(10, 7);
    launch();
    EXPECT_EQ(fake.window.backgroundColor(), Color::blackColor());
    EXPECT_EQ(controller.gIsRecording, 0);
    // Emulated full screen was started at the end of start-up.
    EXPECT_EQ(controller.isFullScreen, 1);
}

TEST_F(ControllerTest, KeyMaterialComesFromTheBuildSettings)
{
    launch();
    // The settings as CMake has them, as text: the bytes come from the
    // generated stores only.
    archivetest::Key key = archivetest::keyFromHex(BRINDLEWICK_ARCHIVE_KEY_HEX);
    archivetest::Key iv = archivetest::keyFromHex(BRINDLEWICK_ARCHIVE_IV_HEX);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(controller.key1[i], key[i]) << i;
        EXPECT_EQ(controller.iv1[i], iv[i]) << i;
    }
}

struct VersionCase {
    const char* name;
    // An empty optional stands for a version part the system did not deliver.
    std::optional<std::int32_t> major;
    std::optional<std::int32_t> minor;
    const char* plugin;
    // Expected isLion: 1 for native full screen, 0 for emulated.
    std::uint8_t lion;
};

void PrintTo(const VersionCase& c, std::ostream* out)
{
    auto part = [](std::optional<std::int32_t> value) { return value ? std::to_string(*value) : std::string("(none)"); };
    *out << c.name << ": version " << part(c.major) << "." << part(c.minor) << " picks " << c.plugin
         << (c.lion ? " and native full screen" : " and emulated full screen");
}

class PluginChoiceTest : public ControllerTest, public ::testing::WithParamInterface<VersionCase> { };

TEST_P(PluginChoiceTest, VersionPicksPluginAndFullScreenMechanism)
{
    const VersionCase& c = GetParam();
    fake.systemVersion.setVersion(c.major, c.minor);
    launch();
    // ASSERT, because the next line reads the optional.
    ASSERT_TRUE(fake.flashPreferences.pluginPath().has_value());
    EXPECT_EQ(*fake.flashPreferences.pluginPath(), std::string("/Applications/Brindlewick.app") + c.plugin);
    EXPECT_EQ(isLion, c.lion);
}

// The limit is 10.8. Version 11.0 passes although its minor number is below 8, and 9.9 fails
// although its minor number is above 8, so the major number decides first. A missing part is
// treated as an older system: 10 without a minor number gets the same plug-in as 10.7.
INSTANTIATE_TEST_SUITE_P(Versions, PluginChoiceTest,
    ::testing::Values(
        VersionCase { "v10_7_5", 10, 7, "/Contents/PlugIns/Flash Player10.plugin", 0 },
        VersionCase { "v10_8_0", 10, 8, "/Contents/PlugIns/Flash Player11.plugin", 1 },
        VersionCase { "v10_9", 10, 9, "/Contents/PlugIns/Flash Player11.plugin", 1 },
        VersionCase { "v11_0", 11, 0, "/Contents/PlugIns/Flash Player11.plugin", 1 },
        VersionCase { "v9_9", 9, 9, "/Contents/PlugIns/Flash Player10.plugin", 0 },
        VersionCase { "nothingDelivered", std::nullopt, std::nullopt, "/Contents/PlugIns/Flash Player10.plugin", 0 },
        VersionCase { "minorMissing", 10, std::nullopt, "/Contents/PlugIns/Flash Player10.plugin", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

struct ScreenCase {
    const char* name;
    // Empty when there is no main screen.
    std::optional<float> height;
    Size content;
};

void PrintTo(const ScreenCase& c, std::ostream* out)
{
    if (c.height)
        *out << c.name << ": a screen " << *c.height << " high gives " << describe(c.content);
    else
        *out << c.name << ": no main screen gives " << describe(c.content);
}

class ContentSizeTest : public ControllerTest, public ::testing::WithParamInterface<ScreenCase> { };

TEST_P(ContentSizeTest, ScreenHeightPicksTheContentSize)
{
    const ScreenCase& c = GetParam();
    // The rule is tested alone first, then through launch, so a failure shows whether the choice
    // or its use is wrong.
    EXPECT_EQ(contentSizeForScreenHeight(c.height), c.content);

    // And start-up sizes the window by it, keeping its lower-left corner.
    if (c.height)
        fake.screens.setScreenFrame(makeRect(0, 0, 2000, *c.height));
    else
        fake.screens.removeScreen();
    fake.systemVersion.setVersion(10, 9); // native: start-up's sizing is the only frame change
    // Taken before launch, which changes the frame; its origin is the corner that has to stay.
    Rect before = fake.window.frame();
    launch();
    // The content size leaves out the title bar, so the window is taller by that height: a 1024 by
    // 768 content gives a frame 768 plus kTitleBarHeight high.
    Rect expected { before.origin, { c.content.width, c.content.height + fakes::FakeWindow::kTitleBarHeight } };
    EXPECT_EQ(fake.window.frame(), expected);
    // The movie view fills the content area from its origin and does not include the title bar.
    EXPECT_EQ(movieView().frame(), (Rect { {}, c.content }));
}

// A screen has to be higher than a content size to get it. At 769 the choice is 1024 by 768, but
// at exactly 768 it drops to 800 by 600, and at exactly 600 to 640 by 480. That smallest size is
// also used for lower screens and for no screen.
INSTANTIATE_TEST_SUITE_P(Heights, ContentSizeTest,
    ::testing::Values(
        ScreenCase { "h1080", 1080.0f, { 1024, 768 } },
        ScreenCase { "h769", 769.0f, { 1024, 768 } },
        ScreenCase { "h768", 768.0f, { 800, 600 } },
        ScreenCase { "h601", 601.0f, { 800, 600 } },
        ScreenCase { "h600", 600.0f, { 640, 480 } },
        ScreenCase { "h200", 200.0f, { 640, 480 } },
        ScreenCase { "noMainScreen", std::nullopt, { 640, 480 } }),
    [](const auto& info) { return std::string(info.param.name); });

// A main movie on disk that the fake bundle points at.
class StartupWithMovieTest : public ControllerTest {
protected:
    StartupWithMovieTest()
    {
        std::filesystem::create_directories(directory / "Resources");
        moviePath = (directory / "Resources" / "Pendrovale.swf").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before launch reads it.
        std::ofstream(moviePath, std::ios::binary) << "FWS\x06movie";
        fake.bundle.m_resources["Pendrovale.swf"] = moviePath;
    }

    // Must stay above directory, which is initialised from its path.
    testsupport::TemporaryDirectory folder { "brindlewick-startup" };
    std::filesystem::path directory = folder.path();
    std::string moviePath;
};

TEST_F(StartupWithMovieTest, StartupCallsComeInTheFixedOrder)
{
    // From 10.8 on full screen is native, which is where the toggleFullScreen call in the list
    // comes from.
    fake.systemVersion.setVersion(10, 8);
    launch();
    const auto& log = fake.calls;
    // Each of these comes after the one before it.
    const std::vector<std::string> sequence {
        "window.setCollectionBehavior 128",
        "window.setContentAspectRatio {1024,768}",
        "window.setFrame",
        "flashView.initWithFrame",
        "flashView.setBackgroundColor black",
        "flashView.setEnabledSecurity NO",
        "flashView.setSendRightClick YES",
        "flashView.setDelegate",
        "contentView.addSubview",
        "window.toggleFullScreen nil",
        "flashView.loadMovie",
    };
    std::vector<int> positions;
    for (const std::string& call : sequence) {
        positions.push_back(log.indexOf(call));
        // A call that was not logged has a negative position. Stopping here names the missing call
        // and keeps such positions out of the comparison below.
        ASSERT_GE(positions.back(), 0) << call;
    }
    for (std::size_t i = 1; i < sequence.size(); ++i)
        EXPECT_LT(positions[i - 1], positions[i]) << sequence[i - 1] << " before " << sequence[i];
    // The plug-in path is set before the view is made.
    int plugin = log.indexOf("preferences.setFlashPluginPath");
    // Without this check a missing call would pass the next line, since a negative position is
    // less than any found one.
    ASSERT_GE(plugin, 0);
    EXPECT_LT(plugin, log.indexOf("flashView.initWithFrame"));
    EXPECT_EQ(movieView().delegate(), &controller);
}

TEST_F(StartupWithMovieTest, TheIndexIsReadBeforeTheMovieViewExists)
{
    // The archive is looked up by the index loader; the lookup must come
    // before the view is made.
    fake.bundle.m_resources["pendrovale.bin"] = (directory / "no-such-archive.bin").string();
    launch();
    int index = fake.calls.indexOf("bundle.pathForResource pendrovale.bin");
    int create = fake.calls.indexOf("flashView.initWithFrame");
    ASSERT_GE(index, 0);
    // A missing view creation fails here too, because its negative position cannot be greater than
    // the index's.
    EXPECT_LT(index, create);
}

TEST_F(StartupWithMovieTest, MainMovieIsHandedOverWithItsFolderAsBase)
{
    launch();
    const auto& movie = movieView().loadedMovie();
    ASSERT_TRUE(movie.has_value());
    EXPECT_EQ(std::string(movie->data.begin(), movie->data.end()), "FWS\x06movie");
    EXPECT_EQ(movie->url, URL::fileURLWithPath(moviePath));
    // The base is the folder that holds the movie and not the file, so relative names in the movie
    // resolve next to it.
    EXPECT_EQ(movie->baseURL, URL::fileURLWithPath((directory / "Resources").string()));
    EXPECT_TRUE(fake.log.m_lines.empty());
}

TEST_F(ControllerTest, MissingMainMovieLeavesTheViewBlackAndSaysWhichFile)
{
    launch();
    // The fixture puts no movie on disk, so the path named in the log does not lead to a readable
    // file.
    EXPECT_FALSE(movieView().loadedMovie().has_value());
    ASSERT_EQ(fake.log.m_lines.size(), 1u);
    EXPECT_EQ(fake.log.m_lines[0], "Cannot read the main movie /Applications/Brindlewick.app/Contents/Resources/Pendrovale.swf");
    // The window is still there and set up.
    ASSERT_NE(controller.flashView, nullptr);
    EXPECT_EQ(fake.window.contentView().bounds(), movieView().frame());
}

TEST_F(StartupWithMovieTest, UnreadableMainMovieIsReportedLikeAMissingOne)
{
    // A folder where the file should be cannot be read as a movie.
    std::filesystem::remove(moviePath);
    // The file has to be removed first, because a folder cannot be created under a name that is
    // taken.
    std::filesystem::create_directory(moviePath);
    launch();
    EXPECT_FALSE(movieView().loadedMovie().has_value());
    ASSERT_EQ(fake.log.m_lines.size(), 1u);
    EXPECT_EQ(fake.log.m_lines[0], "Cannot read the main movie " + moviePath);
}

TEST_F(ControllerTest, TeardownStopsBothNotifications)
{
    {
        // A platform of its own keeps the observer counts apart from the fixture's controller. It
        // is declared before the second controller and so outlives it, even if the test leaves the
        // block early.
        fakes::FakePlatform other;
        auto second = std::make_unique<Pendrovale_BrindlewickAppDelegate>(other.platform());
        second->setWindow(&other.window);
        second->awakeFromNib();
        EXPECT_EQ(other.notificationCenter.observerCount(), 2u);
        // Destroyed by hand while the platform still exists, so the count can be read afterwards.
        second.reset();
        EXPECT_EQ(other.notificationCenter.observerCount(), 0u);
        // A notification after teardown reaches nobody (and does not crash).
        other.notificationCenter.postNotification(WindowDidEnterFullScreenNotification, &other.window);
    }
}

} // namespace
