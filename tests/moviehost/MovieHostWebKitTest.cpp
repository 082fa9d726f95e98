// The WebKit movie view on real WebKitGTK, under an Xvfb of its own, with
// test pages in place of the movie host page: each page drives the view's
// custom scheme the way the host page and the player do (bridge messages,
// resource requests, navigations) and reports what it saw through the
// bridge's log message, which the view writes to the log.

#include "gtk/webkit/WebKitFlashViewFactory.h"

#include "gtk/webkit/GtkFlashPreferences.h"
#include "gtk/webkit/WebKitFileStream.h"
#include "gtk/webkit/WebKitFlashStream.h"
#include "gtk/window/GtkViewWidget.h"
#include "moviehost/SchemeURLs.h"
#include "posix/DirectoryBundle.h"
#include "support/Files.h"
#include "support/GtkDisplay.h"
#include "support/MainLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/Xvfb.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace base;
using namespace platform;
using namespace posix;
using gtk::GtkFlashPreferences;
using gtk::WebKitFlashViewFactory;

namespace {

// The googletest environment that runs SetUp once before the first test and TearDown once after
// the last, so the tests of this program share one X server. A fatal failure in SetUp keeps
// googletest from running the tests.
class DisplayEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The order matters: GTK can connect only once the server has a display name, so an empty
        // one ends the set-up with the server's own failure text before GTK is opened.
        m_xvfb = std::make_unique<testsupport::XvfbServer>(1280, 800);
        ASSERT_FALSE(m_xvfb->display().empty()) << m_xvfb->failure();
        ASSERT_TRUE(testsupport::openGtkDisplay(*m_xvfb));
    }
    void TearDown() override { m_xvfb.reset(); }

private:
    std::unique_ptr<testsupport::XvfbServer> m_xvfb;
};

// Registered during static initialisation, so it is in place before the tests run. googletest
// takes ownership of the object and deletes it; the variable exists only so that the call has
// somewhere to stand.
[[maybe_unused]] testing::Environment* const displayEnvironment = testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// Keeps the log lines in the order they came. The tests read a page's results from here, since a
// page has no other way to report than its log messages.
class RecordingLog : public Log {
public:
    void log(const std::string& text) override { lines.push_back(text); }
    // Compares whole lines, so an expected line must be spelled out in full, with the prefix
    // "Movie view: " for text that came through say().
    bool has(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }
    // Compares the start of each line, which suits messages whose end varies and proves that
    // something was logged exactly once or not at all.
    int count(const std::string& start) const
    {
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); }));
    }
    std::string all() const
    {
        std::string out;
        for (const auto& line : lines)
            out += "  " + line + "\n";
        return out;
    }
    std::vector<std::string> lines;
};

// Records what the view asks of its delegate and answers as the test has set it up: onCall and
// onCommand act while a message is being handled, loadCode decides who loads a request, and
// answer, pieceSize and finishStreams shape the stream.
class RecordingDelegate : public FlashViewDelegate {
public:
    struct Call {
        std::string name;
        ValueList arguments;
    };

    void flashViewInvokeFSCommandWithArguments(FlashView& view, const std::string& command, const ValueList& arguments) override
    {
        // Recorded before the hook runs. The hook gets the view so that it can set variables while
        // the page still waits for its answer; those are the assignments the answer must carry.
        commands.push_back({ command, arguments });
        if (onCommand)
            onCommand(view);
    }
    std::string flashViewCallFunctionWithArguments(FlashView& view, const std::string& function, const ValueList& arguments) override
    {
        calls.push_back({ function, arguments });
        if (onCall)
            onCall(view);
        // A fixed text that the tests look for again as "result" in the page's reply.
        return "return to AS";
    }
    std::int32_t netscapeViewShouldLoadRequestOnTarget(FlashView&, const URLRequest& request, std::int32_t) override
    {
        asked.push_back(request.url.absoluteString());
        // With FlashLoadByDelegate, the default, the view goes on to netscapeViewLoadStream; with
        // FlashLoadByView it loads the file itself and no stream reaches the delegate.
        return loadCode;
    }
    void netscapeViewLoadStream(FlashView&, FlashStream& stream) override
    {
        streamed.push_back(stream.requestURL().absoluteString());
        // Without an answer the stream is neither started nor finished, which is how a delegate
        // leaves a request unanswered.
        if (!answer)
            return;
        // The response has to come before the first data. Its length is that of the answer unless
        // answerLength gives another.
        stream.startStreamWithResponse(URLResponse { stream.requestURL(), "", long(answerLength.value_or(answer->size())), "" });
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer->data());
        if (pieceSize) {
            // In pieces of that size, the last one shorter, and at least
            // one: as the controller serves archive entries.
            std::size_t sent = 0;
            // The test stands at the end of the loop so that an empty answer still hands over one
            // piece of zero bytes. An answer of 524289 bytes with pieces of 524288 goes out as
            // 524288 and then 1.
            do {
                std::size_t piece = std::min(pieceSize, answer->size() - sent);
                stream.receivedData(std::span(bytes + sent, piece));
                sent += piece;
            } while (sent < answer->size());
        } else {
            // In two pieces.
            std::size_t half = answer->size() / 2;
            // For "hello world", 11 bytes, half is 5: the pieces are "hello" and " world". An odd
            // length puts the extra byte in the second piece, so nothing is lost to the division.
            stream.receivedData(std::span(bytes, half));
            stream.receivedData(std::span(bytes + half, answer->size() - half));
        }
        // Left out when finishStreams is false: the bytes have then arrived, but nothing says that
        // they are the whole answer.
        if (finishStreams)
            stream.finishedLoadingWithData();
    }

    std::vector<Call> calls;
    std::vector<Call> commands;
    std::vector<std::string> asked;
    std::vector<std::string> streamed;
    std::function<void(FlashView&)> onCall;
    std::function<void(FlashView&)> onCommand;
    std::int32_t loadCode = FlashLoadByDelegate;
    std::optional<std::string> answer;
    std::optional<std::size_t> answerLength;
    std::size_t pieceSize = 0;
    bool finishStreams = true;
};

// The script every test page starts with: say() reports to the log.
constexpr const char* kPageHelpers = R"JS(
function post(operation, body) {
    const request = new XMLHttpRequest();
    request.open("POST", "/bridge/" + operation, false);
    request.setRequestHeader("Content-Type", "application/json");
    request.send(body);
    return request;
}
function say(text) { post("log", JSON.stringify({ lines: [String(text)] })); }
function get(url) {
    const request = new XMLHttpRequest();
    request.open("GET", url, false);
    try { request.send(); } catch (error) { return "error"; }
    return request.status + " " + request.getResponseHeader("Content-Type") + " " + request.getResponseHeader("Content-Length") + " [" + request.responseText + "]";
}
)JS";

// Gives each test an app bundle of its own in a temporary folder, a window, a log and a delegate.
// A test writes its page and sets up preferences and delegate first, then calls makeView, then
// runs the main loop through waitForLog, because the page makes progress only while that loop
// runs.
class MovieHostWebKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The spaces in "Test Course" and "Flash Player11.plugin" are deliberate company for the
        // tests: paths with characters that a URL must escape take part in each of them.
        m_bundlePath = m_folder.file("Test Course/Brindlewick.app");
        std::filesystem::create_directories(m_bundlePath + "/Contents/Frameworks/MovieHost");
        std::filesystem::create_directories(m_bundlePath + "/Contents/Resources");
        m_pluginPath = m_bundlePath + "/Contents/PlugIns/Flash Player11.plugin";
        std::filesystem::create_directories(m_pluginPath);
        // These 21 bytes are what the tests expect back from /player/ruffle.js, so the text and
        // the expected Content-Length have to change together.
        testsupport::writeTextFile(m_pluginPath + "/ruffle.js", "// the player runtime");
        testsupport::writeTextFile(m_bundlePath + "/Contents/Resources/in bundle.txt", "from the bundle");
        m_bundle = std::make_unique<DirectoryBundle>(m_bundlePath);
        m_preferences.setFlashPluginPath(m_pluginPath);
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 320, 240);
    }

    void TearDown() override
    {
        // The view goes first, while the factory that made it and the window that holds its widget
        // still exist; the window is destroyed last.
        m_view.reset();
        m_factory.reset();
        // GTK keeps its own reference to a toplevel window, so it stays alive until it is
        // destroyed explicitly.
        if (m_window)
            gtk_widget_destroy(m_window);
    }

    // The host page of the test's bundle: the helpers, then `script`, each
    // a file of the host folder (the page's policy runs no inline script);
    // `inline` is put into the page as it is.
    void page(const std::string& script, const std::string& inline_ = "")
    {
        // The files must be written before the view is made or prepared, since its page may load
        // from then on. The helpers stand in the head, so post, say and get are defined before
        // inline_ and test.js are reached.
        std::string folder = m_bundlePath + "/Contents/Frameworks/MovieHost/";
        testsupport::writeTextFile(folder + "helpers.js", kPageHelpers);
        testsupport::writeTextFile(folder + "test.js", script);
        testsupport::writeTextFile(folder + "host.html",
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script src=\"helpers.js\"></script></head><body>" + inline_ + "<script src=\"test.js\"></script></body></html>");
    }

    // Makes the view; its page starts at once, or has started already when
    // the test prepared it.
    FlashView& makeView()
    {
        // Made on first use, so that a test can still change the environment beforehand, or make
        // the factory itself and prepare a view with it. A factory that is already there is kept,
        // and with it the prepared page.
        if (!m_factory)
            m_factory = std::make_unique<WebKitFlashViewFactory>(m_preferences, *m_bundle, m_log);
        m_view = m_factory->initWithFrame(makeRect(0, 0, 320, 240));
        // The view is given a pointer to a member of the fixture, which lives on until TearDown
        // has dropped the view.
        m_view->setDelegate(&m_delegate);
        // The cast to a reference throws std::bad_cast when the view has no widget, which fails
        // the test at once. A GtkWindow holds a single child, so makeView is meant to be called
        // once per test.
        auto& widget = dynamic_cast<gtk::WidgetBackedView&>(*m_view).viewWidget();
        gtk_container_add(GTK_CONTAINER(m_window), widget.widget());
        gtk_widget_show_all(m_window);
        return *m_view;
    }

    // Runs the main loop until the log has `line`.
    ::testing::AssertionResult waitForLog(const std::string& line, double seconds = 30)
    {
        // The condition looks through the whole log, so a line that came earlier is found at once
        // and several waits need not follow the order of the lines.
        if (testsupport::runMainLoopUntil([&] { return m_log.has(line); }, seconds))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no log line \"" << line << "\"; the log:\n"
                                             << m_log.all();
    }

    std::string fileSchemeURL(const std::string& relative) const
    {
        return *moviehost::schemeURLForFileURL(URL::fileURLWithPath(m_bundlePath + "/Contents/Resources/").absoluteString()) + relative;
    }

    // Declared first and so destroyed last, after the bundle, factory and view that may still use
    // files in it. In the same way the preferences, log and delegate below outlive the factory and
    // the view.
    testsupport::TemporaryDirectory m_folder { "brindlewick-moviehost" };
    std::string m_bundlePath;
    std::string m_pluginPath;
    std::unique_ptr<DirectoryBundle> m_bundle;
    GtkFlashPreferences m_preferences;
    RecordingLog m_log;
    RecordingDelegate m_delegate;
    GtkWidget* m_window = nullptr;
    std::unique_ptr<WebKitFlashViewFactory> m_factory;
    std::unique_ptr<FlashView> m_view;
};

TEST_F(MovieHostWebKitTest, AFunctionCallReachesTheDelegateWithTypedArgumentsAndItsAnswerCarriesTheAssignments)
{
    // The request is synchronous, so the script stops inside post() until the delegate has
    // returned. The arguments cover text, a fraction, a boolean, null, a list and an object, each
    // of which must keep its type.
    page(R"JS(
        const reply = post("call", '{"name":"goWeb","args":["http://x.org/",2.5,true,null,[1,"a"],{"k":"v"}]}');
        say("reply " + reply.status + " " + reply.responseText);
    )JS");
    // Both variables are set while the call is being answered, so they travel in its reply, in the
    // order they were set. The quotes in the second one show that values are escaped for JSON.
    m_delegate.onCall = [](FlashView& view) {
        view.setVariable("m_first", "1");
        view.setVariable("m_second", "two \"quoted\"");
    };
    makeView();
    EXPECT_TRUE(waitForLog(R"(Movie view: reply 200 {"result":"return to AS","assignments":[["m_first","1"],["m_second","two \"quoted\""]]})"));
    ASSERT_EQ(m_delegate.calls.size(), 1u);
    EXPECT_EQ(m_delegate.calls[0].name, "goWeb");
    ValueList expected { Value::text("http://x.org/"), Value::number(2.5), Value::boolean(true), Value::null(),
        Value::list({ Value::number(1), Value::text("a") }), Value::object({ { "k", Value::text("v") } }) };
    EXPECT_EQ(m_delegate.calls[0].arguments, expected);
}

TEST_F(MovieHostWebKitTest, AnFSCommandReachesTheDelegateAndItsAnswerCarriesTheAssignments)
{
    // The second message is sent only after the first has been answered, so a variable left over
    // from the command would show up in the second reply's assignments.
    page(R"JS(
        const reply = post("fscommand", '{"command":"LIPSYNC","args":"TEST"}');
        say("reply " + reply.responseText);
        say("after " + post("call", '{"name":"x"}').responseText);
    )JS");
    m_delegate.onCommand = [](FlashView& view) { view.setVariable("m_LipSync", "059"); };
    // The reply to a command has no "result", just the assignments, since the delegate's command
    // method returns nothing.
    makeView();
    EXPECT_TRUE(waitForLog(R"(Movie view: reply {"assignments":[["m_LipSync","059"]]})"));
    // An assignment belongs to the call it was made in, not to the next.
    EXPECT_TRUE(waitForLog(R"(Movie view: after {"result":"return to AS","assignments":[]})"));
    ASSERT_EQ(m_delegate.commands.size(), 1u);
    EXPECT_EQ(m_delegate.commands[0].name, "LIPSYNC");
    // The page sends a command's args as one string; the delegate gets it as a list with one text
    // in it.
    EXPECT_EQ(m_delegate.commands[0].arguments, ValueList { Value::text("TEST") });
}

TEST_F(MovieHostWebKitTest, MalformedAndOversizedMessagesAreRefusedAndTheBridgeGoesOn)
{
    // Five synchronous messages in a row: broken JSON, a missing command name, a name of 5 * 1024
    // * 1024 = 5242880 characters, an unknown operation and a good call. The last one shows that
    // the earlier refusals left the bridge working.
    page(R"JS(
        say("garbage " + post("call", "{not json").status);
        say("no name " + post("fscommand", '{"args":"x"}').status);
        say("huge " + post("call", '{"name":"' + "x".repeat(5 * 1024 * 1024) + '"}').status);
        say("unknown " + post("nothing", "{}").status);
        say("then " + post("call", '{"name":"fine","args":[]}').status);
    )JS");
    makeView();
    // The good call is reported last, so once its line is there the four refusals are in the log
    // too and need no waiting.
    EXPECT_TRUE(waitForLog("Movie view: then 200"));
    EXPECT_TRUE(m_log.has("Movie view: garbage 400"));
    EXPECT_TRUE(m_log.has("Movie view: no name 400"));
    EXPECT_TRUE(m_log.has("Movie view: huge 413"));
    EXPECT_TRUE(m_log.has("Movie view: unknown 404"));
    EXPECT_EQ(m_log.count("Movie view: a message from the page was larger than"), 1);
    // The broken and the oversized call were refused before the delegate, which saw the good one
    // alone.
    ASSERT_EQ(m_delegate.calls.size(), 1u);
    EXPECT_EQ(m_delegate.calls[0].name, "fine");
}

TEST_F(MovieHostWebKitTest, TracesBecomeOneLogLineEach)
{
    // Three texts give four log lines: the one with a line break is split in two, and the empty
    // one still makes a line with nothing after the prefix.
    page(R"JS(
        post("trace", JSON.stringify({ lines: ["first", "two\nlines", ""] }));
        say("done");
    )JS");
    makeView();
    EXPECT_TRUE(waitForLog("Movie view: done"));
    std::vector<std::string> traces;
    // Traces carry the prefix "trace: " where say() gives "Movie view: ", so the closing "done" is
    // not collected.
    for (const auto& line : m_log.lines) {
        if (line.starts_with("trace:"))
            traces.push_back(line);
    }
    EXPECT_EQ(traces, (std::vector<std::string> { "trace: first", "trace: two", "trace: lines", "trace: " }));
}

TEST_F(MovieHostWebKitTest, ARequestAnsweredByTheDelegateBecomesTheResponseWithItsTypeAndLength)
{
    // Both requests get the same 11 bytes, so the different types can come only from the requested
    // names. The second also shows that a query, ?v=1, does not hide the .swf ending.
    page("say('text ' + get('" + fileSchemeURL("DATA/My%20Notes.txt") + "'));"
        + "say('movie ' + get('" + fileSchemeURL("DATA/x.swf?v=1") + "'));");
    m_delegate.answer = "hello world";
    makeView();
    EXPECT_TRUE(waitForLog("Movie view: text 200 text/plain 11 [hello world]"));
    EXPECT_TRUE(waitForLog("Movie view: movie 200 application/x-shockwave-flash 11 [hello world]"));
    // The delegate sees the bundle's file URL, escapes and query as written.
    std::string resources = URL::fileURLWithPath(m_bundlePath + "/Contents/Resources/").absoluteString();
    ASSERT_EQ(m_delegate.asked.size(), 2u);
    EXPECT_EQ(m_delegate.asked[0], resources + "DATA/My%20Notes.txt");
    EXPECT_EQ(m_delegate.asked[1], resources + "DATA/x.swf?v=1");
    // What the delegate was asked about is what it then had to stream: same addresses, same order,
    // nothing twice.
    EXPECT_EQ(m_delegate.streamed, m_delegate.asked);
}

TEST_F(MovieHostWebKitTest, ARequestTheDelegateLeavesUnansweredFailsAsNotFound)
{
    // The delegate's answer stays unset, so it returns from the stream without starting it. The
    // request is synchronous, so the page would hang if the view did not answer in the delegate's
    // place; "Not found" is the 9 bytes counted.
    page("say('none ' + get('" + fileSchemeURL("DATA/none.swf") + "'));");
    makeView();
    EXPECT_TRUE(waitForLog("Movie view: none 404 text/plain 9 [Not found]"));
    EXPECT_EQ(m_delegate.streamed.size(), 1u);
}

TEST_F(MovieHostWebKitTest, AStreamThatIsNeverFinishedFailsAsNotFound)
{
    page("say('open ' + get('" + fileSchemeURL("DATA/open.swf") + "'));");
    m_delegate.answer = "partial";
    // All 7 bytes of "partial" arrive, yet the page gets a 404 and none of them: the view may not
    // pass off as complete an answer whose end was never reported.
    m_delegate.finishStreams = false;
    makeView();
    EXPECT_TRUE(waitForLog("Movie view: open 404 text/plain 9 [Not found]"));
}

TEST_F(MovieHostWebKitTest, ARequestTheViewLoadsItselfIsServedFromTheBundleOnly)
{
    // Three requests: a file in Resources, a path outside the bundle, and one that climbs out with
    // escaped slashes. "..%2F.." is not a dot segment to a URL parser, so the engine does not
    // collapse it and the view has to refuse it itself.
    page("say('inside ' + get('" + fileSchemeURL("in%20bundle.txt") + "'));"
        + "say('outside ' + get('brindlewick://app/file/etc/hostname'));"
        + "say('escaped ' + get('" + fileSchemeURL("..%2F..%2F..%2F..%2Fetc/hostname") + "'));");
    m_delegate.loadCode = FlashLoadByView;
    makeView();
    EXPECT_TRUE(waitForLog("Movie view: inside 200 text/plain 15 [from the bundle]"));
    EXPECT_TRUE(waitForLog("Movie view: outside 404 text/plain 9 [Not found]"));
    EXPECT_TRUE(waitForLog("Movie view: escaped 404 text/plain 9 [Not found]"));
    // Under FlashLoadByView the view reads the file itself, so the delegate is asked but gets no
    // stream.
    EXPECT_TRUE(m_delegate.streamed.empty());
    // Percent-escaped dot segments never reach the delegate either.
    EXPECT_EQ(m_delegate.asked.size(), 2u);
}

TEST_F(MovieHostWebKitTest, TheRuntimeAndHostFilesAreServedWithoutAskingTheDelegate)
{
    // Written before the view is made, next to ruffle.js in the plug-in folder, which the page
    // sees as /player/.
    testsupport::writeTextFile(m_pluginPath + "/core.wasm", "wasm!");
    // Decoded, the "climb" path leads up to Contents and back down to the ruffle.js that exists.
    // Its 404 therefore comes from leaving the folder by escaped slashes and not from a missing
    // file, as it does for /host/nothing.js.
    page(R"JS(
        say("runtime " + get("/player/ruffle.js"));
        say("wasm " + get("/player/core.wasm"));
        say("climb " + get("/player/..%2F..%2FPlugIns/Flash%20Player11.plugin/ruffle.js"));
        say("missing " + get("/host/nothing.js"));
    )JS");
    makeView();
    EXPECT_TRUE(waitForLog("Movie view: runtime 200 text/javascript; charset=utf-8 21 [// the player runtime]"));
    EXPECT_TRUE(waitForLog("Movie view: wasm 200 application/wasm 5 [wasm!]"));
    EXPECT_TRUE(waitForLog("Movie view: climb 404 text/plain 9 [Not found]"));
    EXPECT_TRUE(waitForLog("Movie view: missing 404 text/plain 9 [Not found]"));
    EXPECT_TRUE(m_delegate.asked.empty());
}

TEST_F(MovieHostWebKitTest, AMovieGivenBeforeThePageIsReadyWaitsAndTheMainMovieIsServedFromItsBytesWithTheHostActionsFirst)
{
    // Host actions of four bytes; the page never gets them on their own.
    testsupport::writeFile(m_bundlePath + "/Contents/Frameworks/MovieHost/hostactions.bin", std::vector<std::uint8_t> { 0x07, 0x06, 0x00, 0x00 });
    page(R"JS(
        const ready = JSON.parse(post("ready", "{}").responseText);
        say("movie " + ready.movie.url + " " + ready.movie.base + " " + ready.movie.backgroundColor + " " + ready.movie.security);
        say("assignments " + JSON.stringify(ready.assignments));
        // The player fetches the file URL through the page's rewrite rule.
        const bytes = new XMLHttpRequest();
        bytes.open("GET", ready.movie.url.replace(/^file:\/\/\//, ready.movie.fileRewrite), false);
        bytes.overrideMimeType("text/plain; charset=x-user-defined");
        bytes.send();
        const codes = Array.from(bytes.responseText, (c) => c.charCodeAt(0) & 0xFF);
        say("bytes " + bytes.status + " " + bytes.getResponseHeader("Content-Length") + " " + codes.join(","));
        say("actions alone " + get("/host/hostactions.bin"));
    )JS");
    // From here to the first wait the main loop is not run by the test, so the page cannot have
    // said "ready" yet. The security setting, the variable and the movie must be kept and handed
    // over in the answer to "ready".
    FlashView& view = makeView();
    view.setEnabledSecurity(false);
    // A movie with a SetBackgroundColor of 10 20 30 (not a playable one).
    std::vector<std::uint8_t> movie { 'F', 'W', 'S', 8, 23, 0, 0, 0, 0x08, 0, 0, 0, 1, 0, 0x43, 0x02, 10, 20, 30, 0x40, 0, 0, 0 };
    std::string path = m_bundlePath + "/Contents/Resources/Pendrovale.swf";
    view.setVariable("m_early", "yes");
    view.loadMovie(movie, URL::fileURLWithPath(path), URL::fileURLWithPath(m_bundlePath + "/Contents/Resources"));
    // The base folder is passed to loadMovie without a final slash but expected with one, since
    // relative addresses resolve inside a folder only when its URL ends in a slash.
    std::string folder = URL::fileURLWithPath(m_bundlePath + "/Contents/Resources/").absoluteString();
    // The colour is read from the movie's own bytes: 10, 20, 30 is #0a141e. The final "false" is
    // the security setting made above.
    EXPECT_TRUE(waitForLog("Movie view: movie " + folder + "Pendrovale.swf " + folder + " #0a141e false"));
    EXPECT_TRUE(waitForLog(R"(Movie view: assignments [["m_early","yes"]])"));
    // The length grew by the DoAction tag (long header, 6 bytes, and the
    // actions), which comes first in the first frame.
    EXPECT_TRUE(waitForLog("Movie view: bytes 200 33 70,87,83,8,33,0,0,0,8,0,0,0,1,0,63,3,4,0,0,0,7,6,0,0,67,2,10,20,30,64,0,0,0"));
    // The file does lie in the host folder, so the 404 is a refusal of this one name.
    EXPECT_TRUE(waitForLog("Movie view: actions alone 404 text/plain 9 [Not found]"));
    EXPECT_TRUE(m_delegate.asked.empty()) << "the main movie must not go to the delegate";
}

TEST_F(MovieHostWebKitTest, WithoutTheHostActionsTheMainMoviePlaysAsItIsAndTheLogSaysSo)
{
    // The same movie as above, but with no hostactions.bin in the host folder. Its length stays 23
    // instead of growing to 33, and the missing file costs a log line and not the movie.
    page(R"JS(
        const ready = JSON.parse(post("ready", "{}").responseText);
        const bytes = new XMLHttpRequest();
        bytes.open("GET", ready.movie.url.replace(/^file:\/\/\//, ready.movie.fileRewrite), false);
        bytes.send();
        say("bytes " + bytes.status + " " + bytes.getResponseHeader("Content-Length"));
    )JS");
    FlashView& view = makeView();
    std::vector<std::uint8_t> movie { 'F', 'W', 'S', 8, 23, 0, 0, 0, 0x08, 0, 0, 0, 1, 0, 0x43, 0x02, 10, 20, 30, 0x40, 0, 0, 0 };
    view.loadMovie(movie, URL::fileURLWithPath(m_bundlePath + "/Contents/Resources/Pendrovale.swf"), URL::fileURLWithPath(m_bundlePath + "/Contents/Resources"));
    EXPECT_TRUE(waitForLog("Movie view: bytes 200 23"));
    EXPECT_EQ(m_log.count("Cannot find the movie host's actions in \"" + m_bundlePath + "/Contents/Frameworks/MovieHost\": the main movie plays without the shell's variables"), 1);
}

TEST_F(MovieHostWebKitTest, AfterThePlayerFailedThePageStartsAnewWithTheFallbackRenderer)
{
    // With a GPU the player is asked for its WebGL renderer first.
    testsupport::ScopedEnvironment graphics("BRINDLEWICK_GRAPHICS", "hardware");
    // The page's script runs twice. The first run is told "webgl" and reports a failure, upon
    // which the view starts the page again; the second is told "canvas" and must not report one,
    // or the page would be started over once more.
    page(R"JS(
        const ready = JSON.parse(post("ready", "{}").responseText);
        say("renderer " + ready.movie.renderer);
        if (ready.movie.renderer !== "canvas")
            post("failed", "{}");
    )JS");
    FlashView& view = makeView();
    // The movie is given once. The second run's "ready" still gets it, so the view has to keep the
    // movie for a page that starts anew.
    view.loadMovie({ 'F', 'W', 'S', 8, 23, 0, 0, 0, 0x08, 0, 0, 0, 1, 0, 0x43, 0x02, 10, 20, 30, 0x40, 0, 0, 0 },
        URL::fileURLWithPath(m_bundlePath + "/Contents/Resources/Pendrovale.swf"), URL::fileURLWithPath(m_bundlePath + "/Contents/Resources"));
    EXPECT_TRUE(waitForLog("Movie view: renderer webgl"));
    EXPECT_TRUE(waitForLog("Movie view: renderer canvas"));
}

TEST_F(MovieHostWebKitTest, AfterThePageIsReadyMoviesAndVariablesAreSentToIt)
{
    // The view calls these two functions once the page has reported itself ready, so they have to
    // be defined before "ready" is posted.
    page(R"JS(
        globalThis.brindlewickHost = {
            loadMovie(movie) { say("load " + movie.url); },
            setVariable(name, value) { say("set " + name + "=" + value); },
        };
        post("ready", "{}");
        say("ready");
    )JS");
    FlashView& view = makeView();
    // Without this wait the variable and the movie would be handed over in the answer to "ready",
    // and the functions would not be called. It is an assertion because the rest means nothing
    // without it.
    ASSERT_TRUE(waitForLog("Movie view: ready"));
    // The byte 0x80 is not valid UTF-8 on its own. It is passed on as the character with that
    // number, U+0080, which the log shows in UTF-8 as the two bytes C2 80.
    view.setVariable("m_LipSync", "0\x80");
    view.loadMovie({ 'F', 'W', 'S', 8 }, URL::fileURLWithPath("/elsewhere/Main.swf"), URL::fileURLWithPath("/elsewhere"));
    EXPECT_TRUE(waitForLog("Movie view: set m_LipSync=0\xC2\x80"));
    EXPECT_TRUE(waitForLog("Movie view: load file:///elsewhere/Main.swf"));
}

TEST_F(MovieHostWebKitTest, ThePageCannotNavigateAwayOrOpenWindows)
{
    // An address that needs no network, should the policy fail.
    page(R"JS(
        say("opened " + (window.open("about:blank", "_blank") === null));
        location.href = "about:blank#away";
        setTimeout(() => say("still here"), 300);
    )JS");
    makeView();
    // The fragment "#away" tells this refusal apart from that of window.open, whose address is
    // otherwise the same.
    EXPECT_TRUE(waitForLog("Movie view: not opening about:blank#away"));
    // The timer fires 300 ms after the attempt to leave, and only in a page that is still loaded.
    EXPECT_TRUE(waitForLog("Movie view: still here"));
    EXPECT_TRUE(m_log.has("Movie view: opened true"));
}

TEST_F(MovieHostWebKitTest, ThePageRunsOnlyItsOwnScriptFilesAndWebAssembly)
{
    // Every forbidden way would log a line ending in "ran" if it worked. Compiling WebAssembly
    // must work all the same, because the player needs it, so the policy has to tell it apart from
    // eval. The delay before "done" leaves time for the violation events and the compilation to
    // report.
    page(R"JS(
        document.addEventListener("securitypolicyviolation", (event) => say("refused " + event.effectiveDirective + " " + event.sample));
        try { eval("1"); say("eval ran"); } catch (error) { say("eval refused"); }
        try { new Function("return 1")(); say("Function ran"); } catch (error) { say("Function refused"); }
        const script = document.createElement("script");
        script.textContent = "say('added inline script ran')";
        document.body.appendChild(script);
        location.href = "javascript:say('javascript address ran')";
        // The smallest module: the magic number and the version.
        WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(() => say("wasm compiled"), (error) => say("wasm refused " + error));
        setTimeout(() => say("done"), 300);
    )JS", "<script>say('inline script ran')</script>");
    // The inline script given to page() comes after helpers.js, so say() is defined by then: its
    // missing line shows that the policy stopped it and not an unknown function.
    makeView();
    ASSERT_TRUE(waitForLog("Movie view: done"));
    EXPECT_TRUE(m_log.has("Movie view: eval refused"));
    EXPECT_TRUE(m_log.has("Movie view: Function refused"));
    EXPECT_TRUE(m_log.has("Movie view: wasm compiled"));
    // A violation's sample holds at most the first 40 characters of the refused script. This one
    // has 30 and the javascript: address below exactly 40, so a longer text there would be cut and
    // the expected line would no longer match.
    EXPECT_TRUE(m_log.has("Movie view: refused script-src-elem say('added inline script ran')"));
    EXPECT_TRUE(m_log.has("Movie view: refused script-src-elem javascript:say('javascript address ran')"));
    for (const char* ran : { "eval ran", "Function ran", "inline script ran", "added inline script ran", "javascript address ran" })
        EXPECT_FALSE(m_log.has(std::string("Movie view: ") + ran)) << ran;
}

TEST_F(MovieHostWebKitTest, WithoutThePluginFolderTheViewStaysBlackAndSaysSoOnce)
{
    page("say('the page ran');");
    // Changed before makeView creates the factory, and to a folder that does not exist in the
    // bundle.
    m_preferences.setFlashPluginPath(m_bundlePath + "/Contents/PlugIns/Flash Player10.plugin");
    makeView();
    // There is no line to wait for that would prove that nothing else comes, so the loop runs for
    // a fixed second.
    testsupport::runMainLoopFor(1.0);
    // One line in the whole log, the one about the missing runtime: the page did not run, as it
    // would have added its own.
    EXPECT_EQ(m_log.lines.size(), 1u) << m_log.all();
    EXPECT_EQ(m_log.count("Cannot find the Flash player runtime in \"" + m_bundlePath + "/Contents/PlugIns/Flash Player10.plugin\""), 1);
}

// The early start: the page of a prepared view runs before the shell has
// chosen the plug-in folder; its requests for the player's files wait for
// the folder, and the view that initWithFrame hands out then is that page.
TEST_F(MovieHostWebKitTest, APreparedViewsPageStartsAtOnceAndGetsThePlayerOnceTheFolderIsChosen)
{
    // The script's requests are synchronous, so it stops at the player's file until that is
    // answered. The call after it therefore cannot be sent before the folder has been chosen.
    page("say('page started'); say('runtime ' + get('/player/ruffle.js')); say('call ' + post('call', '{\"name\":\"after\",\"args\":[]}').status);");
    // An empty path stands for a folder that has not been chosen yet, unlike a path that names a
    // missing folder.
    m_preferences.setFlashPluginPath("");
    m_factory = std::make_unique<WebKitFlashViewFactory>(m_preferences, *m_bundle, m_log);
    m_factory->prepareView();
    EXPECT_TRUE(waitForLog("Movie view: page started"));
    // Time enough for a wrong early answer to show. The prefix counted below matches a runtime
    // line with any status, so neither a 404 nor an error may have come.
    testsupport::runMainLoopFor(0.3);
    EXPECT_EQ(m_log.count("Movie view: runtime"), 0) << m_log.all();

    // The factory works on these same preferences, so the new path must be set before makeView
    // asks it for the view.
    m_preferences.setFlashPluginPath(m_pluginPath);
    makeView();
    EXPECT_TRUE(waitForLog("Movie view: runtime 200 text/javascript; charset=utf-8 21 [// the player runtime]"));
    EXPECT_TRUE(waitForLog("Movie view: call 200"));
    // The same page: it started once, and its call reached the delegate
    // set after initWithFrame.
    EXPECT_EQ(m_log.count("Movie view: page started"), 1);
    ASSERT_EQ(m_delegate.calls.size(), 1u);
    EXPECT_EQ(m_delegate.calls[0].name, "after");
}

TEST_F(MovieHostWebKitTest, APreparedViewWhoseChosenFolderHasNoPlayerGivesWayToABlackViewThatSaysSoOnce)
{
    page("say('page started');");
    m_preferences.setFlashPluginPath("");
    m_factory = std::make_unique<WebKitFlashViewFactory>(m_preferences, *m_bundle, m_log);
    m_factory->prepareView();
    EXPECT_TRUE(waitForLog("Movie view: page started"));
    // Chosen after the page has started, and without a player in it. The prepared page is of no
    // use then, and the view handed out has to be another one.
    m_preferences.setFlashPluginPath(m_bundlePath + "/Contents/PlugIns/Flash Player10.plugin");
    makeView();
    testsupport::runMainLoopFor(1.0);
    EXPECT_EQ(m_log.count("Cannot find the Flash player runtime in \"" + m_bundlePath + "/Contents/PlugIns/Flash Player10.plugin\""), 1) << m_log.all();
    // Still one start: the black view does not load the page again.
    EXPECT_EQ(m_log.count("Movie view: page started"), 1) << m_log.all();
}

// The bytes of a test answer of `size` bytes, and the checksum that the
// page computes over what it received.
std::string patternBytes(std::size_t size)
{
    // The term i * 7 alone repeats every 256 bytes; i / 251 shifts it, so that blocks in the wrong
    // order do not look alike. Byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1, and byte 524288,
    // the first of the second chunk, is 48.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::uint32_t pageChecksum(const std::string& bytes)
{
    // The sum depends on order, as each step multiplies what came before: the bytes 0, 7, 14 give
    // 0, 7, then 7 * 31 + 14 = 231. It wraps at 32 bits, which the pages match with Math.imul and
    // ">>> 0". The cast is needed because char may be signed, while the page sees bytes from 0 to
    // 255.
    std::uint32_t sum = 0;
    for (char byte : bytes)
        sum = sum * 31 + std::uint8_t(byte);
    return sum;
}

constexpr std::size_t kChunk = 524288;

class MovieHostStreamTest : public MovieHostWebKitTest
    , public testing::WithParamInterface<std::size_t> { };

// An answer in the controller's pieces reaches the page whole and in order,
// from memory or, past two chunks, from the stream's temporary file.
TEST_P(MovieHostStreamTest, AnAnswerInChunksReachesThePageWholeAndInOrder)
{
    std::size_t size = GetParam();
    // Read as an array buffer and not as text, since decoding would change the bytes. The page
    // reports the declared length, the length received and the sum, so a wrong header, a lost
    // piece and a wrong order can be told apart.
    page("fetch('" + fileSchemeURL("DATA/entry.swf") + "').then(async (response) => {"
        + "const bytes = new Uint8Array(await response.arrayBuffer()); let sum = 0;"
        + "for (let i = 0; i < bytes.length; ++i) sum = (Math.imul(sum, 31) + bytes[i]) >>> 0;"
        + "say('entry ' + response.status + ' ' + response.headers.get('Content-Length') + ' ' + bytes.length + ' ' + sum); })"
        + ".catch((error) => say('entry failed ' + error));");
    m_delegate.answer = patternBytes(size);
    // Pieces of one chunk each: the largest size, 3 * kChunk + 1, comes as three full pieces and
    // one of a single byte.
    m_delegate.pieceSize = kChunk;
    makeView();
    std::string length = std::to_string(size);
    EXPECT_TRUE(waitForLog("Movie view: entry 200 " + length + " " + length + " " + std::to_string(pageChecksum(*m_delegate.answer))));
}

// The sizes are the edges: an empty answer, one byte, exactly one piece, one byte into a second
// piece, and enough to leave memory for the temporary file. The function names the cases "bytes0",
// "bytes1" and so on, as googletest allows just letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(EntrySizes, MovieHostStreamTest, testing::Values(0, 1, kChunk, kChunk + 1, 3 * kChunk + 1),
    [](const testing::TestParamInfo<std::size_t>& info) { return "bytes" + std::to_string(info.param); });

class MovieHostFileTest : public MovieHostWebKitTest
    , public testing::WithParamInterface<std::size_t> { };

// A file of the player's folder is read as WebKit takes it (8 KiB at a
// time), not whole before the answer: it still arrives whole, in order, with
// its length.
TEST_P(MovieHostFileTest, APlayerFileReachesThePageWholeAndInOrder)
{
    std::size_t size = GetParam();
    std::string bytes = patternBytes(size);
    {
        // The inner block closes the file, and so writes out what is still buffered, before the
        // page can ask for it.
        std::ofstream out(m_pluginPath + "/big.wasm", std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    page(R"JS(fetch("/player/big.wasm").then(async (response) => {
            const bytes = new Uint8Array(await response.arrayBuffer()); let sum = 0;
            for (let i = 0; i < bytes.length; ++i) sum = (Math.imul(sum, 31) + bytes[i]) >>> 0;
            say("file " + response.status + " " + response.headers.get("Content-Type") + " " + response.headers.get("Content-Length") + " " + bytes.length + " " + sum); })
        .catch((error) => say("file failed " + error));)JS");
    makeView();
    std::string length = std::to_string(size);
    EXPECT_TRUE(waitForLog("Movie view: file 200 application/wasm " + length + " " + length + " " + std::to_string(pageChecksum(bytes))));
}

// The sizes lie around one read of 8192 bytes: just short of it, exactly full, and one byte over,
// which takes a second read. The last, 1572869 bytes, takes many; 0 has to end at once and still
// give a length.
INSTANTIATE_TEST_SUITE_P(FileSizes, MovieHostFileTest, testing::Values(0, 1, 8191, 8192, 8193, 3 * kChunk + 5),
    [](const testing::TestParamInfo<std::size_t>& info) { return "bytes" + std::to_string(info.param); });

// The file stream on its own: pollable and always readable (so GLib reads
// it in the main loop rather than on a worker thread), from where the file
// was to its end.
TEST(WebKitFileStreamTest, IsAlwaysReadableAndGivesTheFileFromItsPositionToItsEnd)
{
    testsupport::TemporaryDirectory folder { "brindlewick-file-stream" };
    std::string bytes = patternBytes(20000);
    testsupport::writeTextFile(folder.file("a.bin"), bytes);
    std::optional<FileHandle> file = FileHandle::fileHandleForReadingAtPath(folder.file("a.bin"));
    ASSERT_TRUE(file);
    // The stream has to start at byte 100 and not at the beginning, so 19900 of the 20000 bytes
    // are expected.
    ASSERT_TRUE(file->seekToFileOffset(100));
    // The file handle is moved into the stream, so `file` must not be used from here on.
    gtk::GRef<GInputStream> stream = gtk::fileInputStream(std::move(*file));
    ASSERT_TRUE(G_IS_POLLABLE_INPUT_STREAM(stream.get()));
    EXPECT_TRUE(g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream.get())));
    EXPECT_TRUE(g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(stream.get())));

    // What the callback needs between reads. It is a local object that GLib knows by address, so
    // it has to stay in place until `done` is set, which the main loop below waits for.
    struct Reading {
        GInputStream* stream;
        char piece[8192];
        std::string back;
        bool done = false;
    } reading { stream.get(), {}, {} };
    // A lambda without captures, as it must turn into a plain C function pointer. It cannot name
    // itself to ask for the next read, so it finds its own address in the stream's object data
    // under "next".
    GAsyncReadyCallback next = [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* reading = static_cast<Reading*>(data);
        gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
        // Zero is the end of the file and a negative count an error. Both end the reading; an
        // error would show afterwards as bytes missing from `back`.
        if (count <= 0) {
            reading->done = true;
            return;
        }
        // The bytes are copied out before the next read is started, because that read fills the
        // same buffer.
        reading->back.append(reading->piece, std::size_t(count));
        g_input_stream_read_async(reading->stream, reading->piece, sizeof reading->piece, G_PRIORITY_DEFAULT, nullptr,
            reinterpret_cast<GAsyncReadyCallback>(g_object_get_data(G_OBJECT(reading->stream), "next")), reading);
    };
    // Set before the first read, since the callback looks it up as soon as a read has given data.
    g_object_set_data(G_OBJECT(stream.get()), "next", reinterpret_cast<gpointer>(next));
    g_input_stream_read_async(stream.get(), reading.piece, sizeof reading.piece, G_PRIORITY_DEFAULT, nullptr, next, &reading);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return reading.done; }, 10));
    EXPECT_TRUE(reading.back == bytes.substr(100)) << reading.back.size() << " bytes back";
    // Closed, it reads nothing more.
    ASSERT_TRUE(g_input_stream_close(stream.get(), nullptr, nullptr));
    char byte;
    // A closed stream reports an error, -1, which is different from the 0 of a stream that has
    // reached its end.
    EXPECT_EQ(g_input_stream_read(stream.get(), &byte, 1, nullptr, nullptr), -1);
}

// The engine's start-up settings go into the environment that WebKit hands
// to its web process, before the first view; what is set already stays.
TEST(WebKitEngineEnvironmentTest, TheFactoryPutsTheEngineSettingsIntoTheEnvironmentAndKeepsWhatIsSet)
{
    // One variable is set beforehand and must keep its 7; two are cleared, so that a value found
    // in them later was put there by the factory. The guards put the former values back at the
    // end, for the other tests in this process.
    testsupport::ScopedEnvironment threads("JSC_numberOfWasmCompilerThreads", std::string("7"));
    testsupport::ScopedEnvironment omg("JSC_thresholdForOMGOptimizeAfterWarmUp", std::nullopt);
    testsupport::ScopedEnvironment graphics("BRINDLEWICK_GRAPHICS", std::string("software"));
    testsupport::ScopedEnvironment dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", std::nullopt);
    testsupport::TemporaryDirectory folder { "brindlewick-engine-environment" };
    DirectoryBundle bundle(folder.path());
    GtkFlashPreferences preferences;
    RecordingLog log;
    // Constructing the factory is enough: no view is made here, and the settings must be there
    // before one is, because the web process inherits the environment when it starts.
    WebKitFlashViewFactory factory(preferences, bundle, log);
    EXPECT_STREQ(std::getenv("JSC_numberOfWasmCompilerThreads"), "7");
    // Asserted first, because std::stol on the next line cannot take a null pointer.
    ASSERT_NE(std::getenv("JSC_thresholdForOMGOptimizeAfterWarmUp"), nullptr);
    EXPECT_GE(std::stol(std::getenv("JSC_thresholdForOMGOptimizeAfterWarmUp")), 500000);
    // This follows from BRINDLEWICK_GRAPHICS being "software" above.
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
}

// The stream on its own: what it keeps in memory and when it spills.
TEST(WebKitFlashStreamTest, KeepsSmallAnswersInMemorySpillsLargeOnesAndGivesEveryByteBackInOrder)
{
    struct Case {
        std::size_t size;
        bool spilled;
    };
    testsupport::TemporaryDirectory folder { "brindlewick-stream" };
    // The limit itself still fits in memory and one byte more spills. The last case, 2621443
    // bytes, goes in as five full pieces and one of 3 bytes.
    for (Case item : { Case { 0, false }, Case { gtk::WebKitFlashStream::kMemoryLimit, false }, Case { gtk::WebKitFlashStream::kMemoryLimit + 1, true }, Case { 5 * kChunk + 3, true } }) {
        SCOPED_TRACE(item.size);
        gtk::WebKitFlashStream stream(URL::fileURLWithPath("/x/DATA/a.swf"), folder.path());
        std::string bytes = patternBytes(item.size);
        stream.startStreamWithResponse(URLResponse { stream.requestURL(), "", long(item.size), "" });
        // For size 0 the loop sends nothing, so the stream must be complete with no data call at
        // all. std::min keeps the last piece from reading past the end of `bytes`.
        for (std::size_t sent = 0; sent < item.size; sent += kChunk)
            stream.receivedData(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + sent, std::min(kChunk, item.size - sent)));
        stream.finishedLoadingWithData();
        ASSERT_TRUE(stream.isComplete());
        EXPECT_EQ(stream.spilled(), item.spilled);
        EXPECT_EQ(stream.receivedLength(), gint64(item.size));
        // The temporary file has no name in the folder.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
        // Taken after finishedLoadingWithData, when the length is final. The body is read the same
        // way whether the bytes were kept in memory or in the file.
        gtk::GRef<GInputStream> body = stream.takeBody();
        ASSERT_TRUE(body);
        std::string back;
        char piece[8192];
        // Ends on 0, the end, and on a negative count, an error; the comparison below then tells
        // whether everything came back.
        for (gssize count; (count = g_input_stream_read(body.get(), piece, sizeof piece, nullptr, nullptr)) > 0;)
            back.append(piece, std::size_t(count));
        EXPECT_TRUE(back == bytes) << back.size() << " bytes back";
    }
}

TEST(WebKitFlashStreamTest, AnAnswerThatCannotBeKeptIsIncomplete)
{
    // The folder does not exist, so no temporary file can be made there, and three chunks are more
    // than the stream keeps in memory.
    gtk::WebKitFlashStream stream(URL::fileURLWithPath("/x/DATA/a.swf"), "/nonexistent/folder");
    std::string bytes = patternBytes(3 * kChunk);
    stream.startStreamWithResponse(URLResponse { stream.requestURL(), "", long(bytes.size()), "" });
    // The size is a whole number of chunks, so each piece is full and needs no std::min. These
    // calls return nothing; that the bytes could not be kept shows in isComplete, which stays
    // false although the stream was finished properly.
    for (std::size_t sent = 0; sent < bytes.size(); sent += kChunk)
        stream.receivedData(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + sent, kChunk));
    stream.finishedLoadingWithData();
    EXPECT_FALSE(stream.isComplete());
}

} // namespace
