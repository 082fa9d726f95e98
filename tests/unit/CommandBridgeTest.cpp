/*
 * Sends movie commands to the controller by both of its entry points, the function call that
 * returns a string and the FSCommand that returns nothing, with fake platform objects behind it. A
 * command is judged by the calls logged in fake.calls, by the state of the fakes, or by files in a
 * temporary directory. Tests clear the log between set-up and the command, so that what they find
 * there comes from the command alone. One fixture runs as system 10.7 and another as 10.8, because
 * doExit ends the application at once on the first and after a delay on the second. The lip-sync
 * tests add real track files to a bundle folder and read the text back from the view's variables.
 */
#include "ControllerTestSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace base;
using namespace platform;

namespace {

class CommandBridgeTest : public ControllerTest {
protected:
    // The members below are built before this body runs, so TMPDIR already points into the
    // temporary directory when launch() starts the controller.
    CommandBridgeTest()
    {
        // Set before launch(), so that start-up already runs under this version.
        fake.systemVersion.setVersion(10, 7);
        launch();
        // Drops what start-up logged; the tests that expect an empty log depend on it.
        fake.calls.clear();
    }

    std::filesystem::path recordingFile() const { return temporary.path() / "ORBA-1-2ND-2019"; }

    // The recording commands work on a file in the temporary directory.
    testsupport::TemporaryDirectory temporary { "brindlewick-bridge" };
    // Must stay declared after `temporary`, whose path its initializer reads.
    testsupport::ScopedEnvironment tmpdir { "TMPDIR", temporary.path().string() };

    // Gives back the controller's answer, which the tests expect to be "return to AS" even for
    // names that do nothing.
    std::string call(const std::string& name, ValueList arguments = {})
    {
        return controller.flashViewCallFunctionWithArguments(movieView(), name, arguments);
    }
    void fsCommand(const std::string& name, ValueList arguments = {})
    {
        controller.flashViewInvokeFSCommandWithArguments(movieView(), name, arguments);
    }
};

struct FunctionRow {
    const char* name;
    const char* effect; // a call the action makes; empty: the recording file goes
};

// GoogleTest finds this by its name and prints a failing row with it, rather than as raw bytes.
void PrintTo(const FunctionRow& row, std::ostream* out)
{
    *out << row.name;
}

class FunctionTableTest : public CommandBridgeTest, public ::testing::WithParamInterface<FunctionRow> { };

TEST_P(FunctionTableTest, EachNameCarriesOutItsActionAndAnswersReturnToAS)
{
    const FunctionRow& row = GetParam();
    std::string name = row.name;
    // Leaves the screen mode of start-up first, so that doMaximize has a mode to change back to.
    if (name == "doMaximize")
        controller.goPrevScreenMode();
    // The recording commands need something to act on: a recording under
    // way, a recording file, a playback.
    controller.StartRecording();
    // A finished recording leaves its file behind, which the playback and reset rows need.
    // doStopRec needs the recorder still running, so its row skips this step.
    if (name != "doStopRec")
        controller.StopRecording();
    if (name == "doStopPlayRec")
        controller.PlayRecording();
    // Checks the set-up before the action: the file is there for each row but doStopRec, whose
    // recording hasn't been stopped yet. Without this, resetRec could pass with no file to remove.
    ASSERT_EQ(std::filesystem::exists(recordingFile()), name != "doStopRec");
    // The set-up itself started a recording; were its calls left in the log, the doStartRec row
    // would find "recorder.record" whatever the command did.
    fake.calls.clear();
    EXPECT_EQ(call(row.name, { Value::text("https://example.org/") }), "return to AS");
    // Tests the first character of the effect. For resetRec that is the terminating zero, so the
    // row takes the other branch and checks that the file seen above is gone.
    if (*row.effect)
        EXPECT_TRUE(fake.calls.contains(row.effect)) << row.name;
    else
        EXPECT_FALSE(std::filesystem::exists(recordingFile()));
}

// The last argument names each test after its command; GoogleTest wants such names unique and made
// of letters and digits, which these are.
INSTANTIATE_TEST_SUITE_P(Rows, FunctionTableTest,
    ::testing::Values(
        FunctionRow { "doExit", "application.terminate" },
        FunctionRow { "doMinimize", "window.setShowsResizeIndicator YES" },
        FunctionRow { "doMaximize", "window.setShowsResizeIndicator NO" },
        FunctionRow { "goWeb", "workspace.openURL https://example.org/" },
        FunctionRow { "doStartRec", "recorder.record" },
        FunctionRow { "doStopRec", "recorder.stop" },
        FunctionRow { "doPlayRec", "sound.initWithContentsOfFile" },
        FunctionRow { "doStopPlayRec", "sound1.stop" },
        FunctionRow { "resetRec", "" }),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup neither folds case nor trims: a blank before or after, a newline at the end or the
// empty name is no match. LIPSYNC is a command only when sent as an FSCommand, so as a function it
// belongs here too.
TEST_F(CommandBridgeTest, NamesThatAreNotExactlyInTheTableDoNothing)
{
    for (const char* name : { "doexit", "DoExit", "doExit ", " doExit", "doMaximize\n", "GOWEB", "dostartrec", "", "LIPSYNC", "unknown" }) {
        fake.calls.clear();
        EXPECT_EQ(call(name, { Value::text("https://example.org/") }), "return to AS") << name;
        // The streamed message is evaluated only when the check fails, that is when the log has an
        // entry, so front() is never called on an empty list.
        EXPECT_TRUE(fake.calls.calls().empty()) << '"' << name << "\" did " << fake.calls.calls().front();
    }
    EXPECT_EQ(fake.application.terminations(), 0);
}

// Apart from doExit, which works by both ways, the function names mean nothing as FSCommands. The
// misspelt forms show that this side, too, compares names exactly.
TEST_F(CommandBridgeTest, FunctionNamesSentAsFSCommandsDoNothing)
{
    for (const char* name : { "doMaximize", "doMinimize", "goWeb", "doStartRec", "doStopRec", "doPlayRec", "doStopPlayRec", "resetRec", "lipsync", "doExit ", "DOEXIT" }) {
        fake.calls.clear();
        fsCommand(name, { Value::text("https://example.org/") });
        EXPECT_TRUE(fake.calls.calls().empty()) << name;
    }
}

// The fake only counts terminations, so the same controller can be told to exit twice: the count
// goes to 1 by the function call and to 2 by the FSCommand. Nothing pending in the run loop shows
// that the first was not merely scheduled.
TEST_F(CommandBridgeTest, DoExitWithoutNativeFullScreenTerminatesDuringTheCall)
{
    EXPECT_EQ(call("doExit"), "return to AS");
    EXPECT_EQ(fake.application.terminations(), 1);
    EXPECT_EQ(fake.runLoop.pending(), 0u);

    fsCommand("doExit");
    EXPECT_EQ(fake.application.terminations(), 2);
}

// Like the fixture above but as system 10.8, where start-up's entry into full screen is a toggle
// that stays pending in the fake window.
class NativeCommandBridgeTest : public ControllerTest {
protected:
    NativeCommandBridgeTest()
    {
        fake.systemVersion.setVersion(10, 8);
        launch();
    }
};

TEST_F(NativeCommandBridgeTest, DoExitWithNativeFullScreenTerminatesOneSecondLater)
{
    for (bool asFunction : { true, false }) {
        // The count runs on over both passes, so each pass compares with its own starting value.
        int before = fake.application.terminations();
        if (asFunction)
            EXPECT_EQ(controller.flashViewCallFunctionWithArguments(movieView(), "doExit", {}), "return to AS");
        else
            controller.flashViewInvokeFSCommandWithArguments(movieView(), "doExit", {});
        EXPECT_EQ(fake.application.terminations(), before) << "terminated inside the call";
        EXPECT_TRUE(fake.calls.contains("runLoop.performAfterDelay 1"));
        // Stops just short of the second; the step of 0.001 below then reaches it, so the kill is
        // pinned to one second and not to some time before.
        fake.runLoop.advance(0.999);
        EXPECT_EQ(fake.application.terminations(), before);
        fake.runLoop.advance(0.001);
        EXPECT_EQ(fake.application.terminations(), before + 1);
    }
}

// The second doExit neither replaces nor delays the first. Calls at 0 and 0.5 s are due at 1.0 and
// 1.5 s, so two are pending, and after another 0.5 s only the first has fired.
TEST_F(NativeCommandBridgeTest, SecondDoExitWithinTheSecondSchedulesAnotherKill)
{
    controller.flashViewCallFunctionWithArguments(movieView(), "doExit", {});
    fake.runLoop.advance(0.5);
    controller.flashViewCallFunctionWithArguments(movieView(), "doExit", {});
    EXPECT_EQ(fake.runLoop.pending(), 2u);
    fake.runLoop.advance(0.5);
    EXPECT_EQ(fake.application.terminations(), 1);
}

// The command doesn't wait for the running transition: its toggle joins the one from start-up,
// which makes two, and isFullScreen is already 0 while both are pending.
TEST_F(NativeCommandBridgeTest, ModeCommandsAreAnsweredWhileTheTransitionRuns)
{
    EXPECT_EQ(controller.flashViewCallFunctionWithArguments(movieView(), "doMinimize", {}), "return to AS");
    EXPECT_EQ(fake.window.pendingToggles(), 2); // start-up's entry is still under way
    EXPECT_EQ(controller.isFullScreen, 0);
}

TEST_F(CommandBridgeTest, GoWebFormatsItsFirstArgumentAndIgnoresTheRest)
{
    struct Case {
        ValueList arguments;
        std::vector<std::string> opened;
    };
    // The first argument is turned into text and opened only if that text is a URL. A list, plain
    // words or no argument at all open nothing, yet the answer is the same.
    std::vector<Case> cases {
        { { Value::text("https://example.org/a?b=c"), Value::text("https://other.example/") }, { "https://example.org/a?b=c" } },
        { { Value::number(42) }, {} }, // "42" has no scheme: not a URL
        { { Value::list({ Value::text("x") }) }, {} },
        { { Value::text("not a url") }, {} },
        { { Value::text("mailto:teacher@example.org") }, { "mailto:teacher@example.org" } },
        { {}, {} },
    };
    for (const auto& c : cases) {
        // Emptied for each case, since the comparison below is with the whole list and would also
        // catch a page opened twice.
        fake.workspace.m_opened.clear();
        EXPECT_EQ(call("goWeb", c.arguments), "return to AS");
        EXPECT_EQ(fake.workspace.m_opened, c.opened);
    }
}

TEST_F(CommandBridgeTest, GoWebOpensAPageOfTheCourseByItsFileURL)
{
    // The sample course opens a page inside the bundle this way.
    const std::string page = "file:///opt/Brindlewick.app/Contents/Resources/Web/index.html";
    call("goWeb", { Value::text(page) });
    EXPECT_EQ(fake.workspace.m_opened, std::vector<std::string> { page });
}

// Puts tracks into a bundle folder on disk and into the fake bundle's resource table; LIPSYNC then
// looks the name up, reads the file and sets its codes as text in the variable m_LipSync.
class LipSyncDeliveryTest : public CommandBridgeTest {
protected:
    LipSyncDeliveryTest()
    {
        // Creates the whole chain down from the bundle folder. The controller was already launched
        // by the base class, so the bundle path below is set afterwards, before the first LIPSYNC.
        std::filesystem::create_directories(directory);
        fake.bundle.m_bundlePath = (top / "Brindlewick.app").string();
    }

    static void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read straight away.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Both steps are needed: the file holds the bytes, and the table entry lets the fake bundle
    // find it under "LipSync/<name>.LIP".
    void addTrack(const std::string& name, std::vector<std::uint8_t> bytes)
    {
        std::string path = (directory / (name + ".LIP")).string();
        writeBytes(path, bytes);
        fake.bundle.m_resources["LipSync/" + name + ".LIP"] = path;
    }

    // Builds a 20-byte header, zero but for the number of codes at offsets 16 and 17, low byte
    // first, and then one byte for each code. For { 0, 5, 9 } that gives 23 bytes, with 3 at
    // offset 16, 0 at offset 17 and the codes at 20 to 22. The count has two bytes, so at most
    // 65535 codes fit.
    static std::vector<std::uint8_t> track(std::vector<std::uint8_t> codes)
    {
        std::vector<std::uint8_t> bytes(20 + codes.size(), 0);
        bytes[16] = static_cast<std::uint8_t>(codes.size() & 0xFF);
        bytes[17] = static_cast<std::uint8_t>(codes.size() >> 8);
        for (std::size_t i = 0; i < codes.size(); ++i)
            bytes[20 + i] = codes[i];
        return bytes;
    }

    // The folder holds the bundle, and beside it what lies outside.
    testsupport::TemporaryDirectory folder { "brindlewick-lipsync" };
    // `top` and `directory` are built from the member before them, so the order of these three
    // declarations matters.
    std::filesystem::path top = folder.path();
    std::filesystem::path directory = top / "Brindlewick.app" / "Contents" / "Resources" / "LipSync";
};

// Each code becomes a digit, and a leading 0 is kept: { 0, 5, 9 } reads "059".
TEST_F(LipSyncDeliveryTest, TrackTextIsSetOnTheMovieViewThatAsked)
{
    addTrack("hello", track({ 0, 5, 9 }));
    fsCommand("LIPSYNC", { Value::text("hello") });
    EXPECT_EQ(movieView().variables().at("m_LipSync"), "059");
    EXPECT_TRUE(fake.calls.contains("bundle.pathForResource LipSync/hello.LIP"));
}

// The text goes to the view passed in with the command, not to the controller's own movie view.
// Two different tracks show that neither view gets the other's text.
TEST_F(LipSyncDeliveryTest, AnotherViewGetsTheTextInItsOwnVariable)
{
    addTrack("a", track({ 1 }));
    addTrack("b", track({ 2, 2 }));
    fakes::FakeFlashView other(fake.calls, "otherView", makeRect(0, 0, 10, 10));
    controller.flashViewInvokeFSCommandWithArguments(other, "LIPSYNC", { Value::text("a") });
    fsCommand("LIPSYNC", { Value::text("b") });
    EXPECT_EQ(other.variables().at("m_LipSync"), "1");
    EXPECT_EQ(movieView().variables().at("m_LipSync"), "22");
}

TEST_F(LipSyncDeliveryTest, MissingTrackOrMissingNameStillSetsTheEmptyText)
{
    for (ValueList arguments : { ValueList { Value::text("nothing-here") }, ValueList {} }) {
        fakes::FakeFlashView view(fake.calls, "view", makeRect(0, 0, 10, 10));
        controller.flashViewInvokeFSCommandWithArguments(view, "LIPSYNC", arguments);
        // Tells a variable set to the empty text from one never set; at() would throw for the
        // latter.
        ASSERT_EQ(view.variables().count("m_LipSync"), 1u);
        EXPECT_EQ(view.variables().at("m_LipSync"), "");
    }
}

// The text shows which file was read: "42" is the track inside the bundle, while "666" would be
// the one outside. The relative target of "up" is resolved from the LipSync folder, and its four
// steps up lead to `top`.
TEST_F(LipSyncDeliveryTest, TrackThatLinksOutOfTheBundleOrIsNoFileReadsAsNoTrack)
{
    addTrack("inside", track({ 4, 2 }));
    writeBytes(top / "outside.LIP", track({ 6, 6, 6 }));
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* expected;
    };
    const Case cases[] = {
        { "alias", [&](const std::filesystem::path& path) { std::filesystem::create_symlink("inside.LIP", path); }, "42" },
        { "escape", [&](const std::filesystem::path& path) { std::filesystem::create_symlink(top / "outside.LIP", path); }, "" },
        { "up", [&](const std::filesystem::path& path) { std::filesystem::create_symlink("../../../../outside.LIP", path); }, "" },
        // A FIFO would block a plain open() until some writer came.
        { "fifo", [&](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "" },
    };
    for (const Case& c : cases) {
        std::filesystem::path path = directory / (std::string(c.name) + ".LIP");
        c.make(path);
        // Entered by hand because addTrack() would write through the link into its target, or wait
        // at the FIFO.
        fake.bundle.m_resources["LipSync/" + std::string(c.name) + ".LIP"] = path.string();
        fakes::FakeFlashView view(fake.calls, "view", makeRect(0, 0, 10, 10));
        controller.flashViewInvokeFSCommandWithArguments(view, "LIPSYNC", { Value::text(c.name) });
        ASSERT_EQ(view.variables().count("m_LipSync"), 1u) << c.name;
        EXPECT_EQ(view.variables().at("m_LipSync"), c.expected) << c.name;
    }
}

// The number 7 is formatted as "7" and so finds 7.LIP.
TEST_F(LipSyncDeliveryTest, NonTextNameIsFormattedFirst)
{
    addTrack("7", track({ 7 }));
    fsCommand("LIPSYNC", { Value::number(7), Value::text("ignored") });
    EXPECT_EQ(movieView().variables().at("m_LipSync"), "7");
}

// The track exists, so the missing variable shows that the name was not acted on, rather than that
// nothing was found.
TEST_F(LipSyncDeliveryTest, LipSyncAsAFunctionCallDoesNothing)
{
    addTrack("hello", track({ 0, 5, 9 }));
    EXPECT_EQ(call("LIPSYNC", { Value::text("hello") }), "return to AS");
    EXPECT_EQ(movieView().variables().count("m_LipSync"), 0u);
}

} // namespace
