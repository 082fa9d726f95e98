// The bridge messages between the host page and the view: decoding the
// page's messages into typed values (tagged numbers included, also as the
// real page script writes them) and the replies and scripts the view sends.

#include "moviehost/BridgeMessages.h"
#include "moviehost/JSON.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace base;
using namespace moviehost;

namespace {

// -- The page's messages ---------------------------------------------------

TEST(MovieHostMessages, AFunctionCallBringsItsNameAndTypedArguments)
{
    // One argument of each kind a message can hold, text, number, boolean, null, list and object,
    // so the single comparison below covers content, nesting and order together.
    std::optional<FunctionCallMessage> call = decodeFunctionCall(R"({"name":"goWeb","args":["http://x.org/",7,true,null,[1,2],{"k":"v"}]})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "goWeb");
    ValueList expected {
        Value::text("http://x.org/"),
        Value::number(7),
        Value::boolean(true),
        Value::null(),
        Value::list({ Value::number(1), Value::number(2) }),
        Value::object({ { "k", Value::text("v") } }),
    };
    EXPECT_EQ(call->arguments, expected);
}

TEST(MovieHostMessages, AFunctionCallWithoutArgumentsHasAnEmptyList)
{
    // A missing "args", a null one and an empty list mean the same, so a caller can walk the
    // arguments without asking which form the page used.
    for (const char* body : { R"({"name":"doExit"})", R"({"name":"doExit","args":null})", R"({"name":"doExit","args":[]})" }) {
        std::optional<FunctionCallMessage> call = decodeFunctionCall(body);
        // The ASSERT ends the test here on a refused body; the lines after it dereference the
        // optional.
        ASSERT_TRUE(call) << body;
        EXPECT_EQ(call->name, "doExit");
        EXPECT_TRUE(call->arguments.empty()) << body;
    }
}

TEST(MovieHostMessages, AFunctionCallWithoutATextNameOrWithOddArgumentsIsRefused)
{
    // Null is accepted as "args" but a text is not, and the name has no default: missing, numeric
    // and null names all refuse the message. A body that is valid JSON but no object is refused
    // the same way as one that does not parse.
    for (const char* body : { R"({"args":[]})", R"({"name":3})", R"({"name":null})", R"(["doExit"])", R"({"name":"x","args":"a"})", "\"doExit\"", "garbage" })
        EXPECT_FALSE(decodeFunctionCall(body)) << body;
}

TEST(MovieHostMessages, AnFSCommandBringsItsArgumentTextAsTheOnlyElement)
{
    // Unlike a function call, the command carries its argument as a bare text. Decoding wraps it
    // in a list of one, so both message types hand on a ValueList.
    std::optional<FSCommandMessage> command = decodeFSCommand(R"({"command":"LIPSYNC","args":"A01"})");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->command, "LIPSYNC");
    EXPECT_EQ(command->arguments, ValueList { Value::text("A01") });

    // No argument text: an empty text, so that a command reading its first
    // argument finds one.
    command = decodeFSCommand(R"({"command":"doExit"})");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->arguments, ValueList { Value::text("") });

    // Only the command itself is required, and it must be a text; arguments without one do not
    // make a message.
    EXPECT_FALSE(decodeFSCommand(R"({"args":"x"})"));
    EXPECT_FALSE(decodeFSCommand(R"({"command":1})"));
}

TEST(MovieHostMessages, LogLinesAreTextsAndOtherItemsTheirDescriptions)
{
    std::optional<std::vector<std::string>> lines = decodeLogLines(R"({"lines":["one","",2,null]})");
    ASSERT_TRUE(lines);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its own arguments.
    EXPECT_EQ(*lines, (std::vector<std::string> { "one", "", "2", "<null>" }));
    // The list is required here: a missing "lines" refuses the message, where a missing "args" in
    // a function call only gives an empty list.
    EXPECT_FALSE(decodeLogLines(R"({"lines":"one"})"));
    EXPECT_FALSE(decodeLogLines("{}"));
}

struct LinesCase {
    const char* text;
    std::vector<std::string> lines;
};

// GoogleTest finds this overload by argument-dependent lookup when it describes a case.
// PrintToString quotes and escapes the text, so line breaks under test stay visible instead of
// splitting the output.
void PrintTo(const LinesCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text)) << " -> " << c.lines.size() << " lines";
}

class LinesOfText : public testing::TestWithParam<LinesCase> { };

// The result has one line more than the text has breaks, and "\r\n" counts as one break. So
// "\r\n\n" has two breaks and gives three empty lines, while "\n\rx" is two separate breaks before
// "x".
TEST_P(LinesOfText, SplitAtEveryKindOfLineBreakKeepingEmptyLines)
{
    EXPECT_EQ(linesOfText(GetParam().text), GetParam().lines) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinesOfText, testing::Values(
    LinesCase { "one", { "one" } },
    LinesCase { "", { "" } },
    LinesCase { "two\nlines", { "two", "lines" } },
    LinesCase { "a\r\nb\rc", { "a", "b", "c" } },
    // trace("Test\n") prints two lines: "Test" and an empty one.
    LinesCase { "ends\n", { "ends", "" } },
    LinesCase { "ends\r\n", { "ends", "" } },
    LinesCase { "ends\r", { "ends", "" } },
    LinesCase { "gap\n\nafter", { "gap", "", "after" } },
    LinesCase { "\n", { "", "" } },
    LinesCase { "\r\n\n", { "", "", "" } },
    LinesCase { "\n\rx", { "", "", "x" } }));

// -- Tagged numbers ----------------------------------------------------------

struct ArgumentCase {
    const char* json; // one argument as the page writes it
    // Compared as text because a NaN is unequal even to itself, so comparing numbers could not
    // confirm it. The description also shows values nested in lists and objects.
    const char* description; // of the argument the delegate gets
    // Checked beside the description, which alone is ambiguous: the text "nan" and the number NaN
    // are both described as nan.
    Value::Kind kind;
};

void PrintTo(const ArgumentCase& c, std::ostream* out)
{
    *out << c.json << " -> " << c.description;
}

class TaggedArguments : public testing::TestWithParam<ArgumentCase> { };

TEST_P(TaggedArguments, ReachTheDelegateAsTheMovieGaveThem)
{
    // The case's JSON becomes the only element of "args", for example
    // {"name":"f","args":[{"$number":"NaN"}]}.
    std::string body = std::string(R"({"name":"f","args":[)") + GetParam().json + "]}";
    std::optional<FunctionCallMessage> call = decodeFunctionCall(body);
    ASSERT_TRUE(call) << body;
    // Must hold before the element is indexed below.
    ASSERT_EQ(call->arguments.size(), 1u) << body;
    EXPECT_EQ(call->arguments[0].kind(), GetParam().kind) << body;
    EXPECT_EQ(call->arguments[0].description(), GetParam().description) << body;
}

INSTANTIATE_TEST_SUITE_P(Cases, TaggedArguments, testing::Values(
    ArgumentCase { R"({"$number":"NaN"})", "nan", Value::Kind::Number },
    ArgumentCase { R"({"$number":"Infinity"})", "inf", Value::Kind::Number },
    ArgumentCase { R"({"$number":"-Infinity"})", "-inf", Value::Kind::Number },
    // Inside lists and objects as well.
    ArgumentCase { R"([1,[{"$number":"NaN"}]])", "(1, (nan))", Value::Kind::List },
    ArgumentCase { R"({"k":{"$number":"-Infinity"}})", "{k = -inf;}", Value::Kind::Object },
    // A key of the movie's own that starts with "$" arrives with one "$"
    // more, and so cannot pass for a tag.
    ArgumentCase { R"({"$$number":"NaN"})", "{$number = NaN;}", Value::Kind::Object },
    ArgumentCase { R"({"$$$x":1,"$$y":{"$number":"Infinity"}})", "{$$x = 1; $y = inf;}", Value::Kind::Object },
    // What no tag looks like stays an object.
    ArgumentCase { R"({"$number":"5"})", "{$number = 5;}", Value::Kind::Object },
    ArgumentCase { R"({"$number":"NaN","x":1})", "{$number = NaN; x = 1;}", Value::Kind::Object }));

TEST(MovieHostMessages, TaggedNumbersInFSCommandsAndLogLinesAreNumbersToo)
{
    // A list as "args" is taken element by element, not wrapped once more, so the single tagged
    // number is the first argument itself.
    std::optional<FSCommandMessage> command = decodeFSCommand(R"({"command":"c","args":[{"$number":"Infinity"}]})");
    ASSERT_TRUE(command);
    ASSERT_EQ(command->arguments.size(), 1u);
    EXPECT_EQ(command->arguments[0], Value::number(HUGE_VAL));
    std::optional<std::vector<std::string>> lines = decodeLogLines(R"({"lines":[{"$number":"NaN"}]})");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, std::vector<std::string> { "nan" });
}

// The output of `command`, run by the shell; nothing when it fails.
std::optional<std::string> outputOf(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    // fread gives 0 at the end of the output, which ends the loop. Appending by count keeps NUL
    // bytes too.
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    // pclose waits for the command and gives its exit status. When the shell cannot find the
    // program that status is not zero either, so a machine without node ends up here and not with
    // an empty output.
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

// Runs the page's own script (resources/moviehost/bridge.js) under Node.js
// with a stand-in for XMLHttpRequest, makes one ExternalInterface call with
// the arguments written in JavaScript, and gives the body the page posted.
std::optional<std::string> callBodyFromThePage(const std::string& arguments)
{
    std::string script = R"JS(
        const fs = require("fs");
        const vm = require("vm");
        let posted = null;
        globalThis.XMLHttpRequest = class {
            open() { }
            setRequestHeader() { }
            send(body) {
                posted = body;
                this.status = 200;
                this.responseText = '{"result":"","assignments":[]}';
            }
        };
        vm.runInThisContext(fs.readFileSync(process.argv[2], "utf8"));
        globalThis.brindlewickCallExternal("f", )JS" + arguments + R"JS();
        process.stdout.write(posted);
    )JS";
    // The process id keeps test processes that run at the same time from overwriting each other's
    // script.
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("brindlewick-bridge-" + std::to_string(::getpid()) + ".js");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before node opens it.
    std::ofstream(path) << script;
    std::string bridge = std::string(BRINDLEWICK_SOURCE_DIR) + "/resources/moviehost/bridge.js";
    // The quotes keep a path with spaces in one piece when the shell splits the command.
    std::optional<std::string> body = outputOf("node '" + path.string() + "' '" + bridge + "'");
    std::filesystem::remove(path);
    return body;
}

TEST(MovieHostMessages, ThePageTagsWhatJSONCannotWriteAndTheViewReadsItBack)
{
    // This text is JavaScript source, pasted into the script as the second argument of the call.
    // The last element has keys of its own that start with "$", to show they survive the trip.
    std::optional<std::string> body = callBodyFromThePage(R"JS([NaN, Infinity, -Infinity, 1.5, undefined, [NaN, undefined], { $number: "NaN", plain: -Infinity, $$: 1 }])JS");
    ASSERT_TRUE(body) << "cannot run bridge.js under node";
    // The reader takes standard JSON only, so the page wrote no bare NaN.
    std::optional<FunctionCallMessage> call = decodeFunctionCall(*body);
    ASSERT_TRUE(call) << *body;
    EXPECT_EQ(call->name, "f");
    ASSERT_EQ(call->arguments.size(), 7u) << *body;
    // isnan is needed because an equality check fails for NaN even when the value is right.
    EXPECT_TRUE(std::isnan(call->arguments[0].numberValue()));
    EXPECT_EQ(call->arguments[0].kind(), Value::Kind::Number);
    EXPECT_EQ(call->arguments[1], Value::number(HUGE_VAL));
    EXPECT_EQ(call->arguments[2], Value::number(-HUGE_VAL));
    EXPECT_EQ(call->arguments[3], Value::number(1.5));
    // JSON has no undefined, so it arrives as null, at the top level and inside the nested list
    // alike.
    EXPECT_EQ(call->arguments[4], Value::null());
    EXPECT_EQ(call->arguments[5].description(), "(nan, <null>)");
    // Each key that starts with "$" gains one on the page and loses it in decoding: "$number"
    // travels as "$$number" and "$$" as "$$$". The movie's own "$number" therefore stays a key
    // with the text NaN, while the tagged -Infinity beside it becomes a number. The description
    // lists keys in sorted order.
    EXPECT_EQ(call->arguments[6].description(), "{$$ = 1; $number = NaN; plain = -inf;}");
}

// -- The view's replies and scripts --------------------------------------------

TEST(MovieHostMessages, RepliesCarryTheResultAndTheAssignmentsInOrder)
{
    std::vector<Assignment> assignments { { "m_LipSync", "059" }, { "a\"b", "line\nbreak" } };
    std::string reply = encodeFunctionReply("return to AS", assignments);
    // The expected text is a raw literal, so its backslashes are the JSON escapes themselves.
    // Assignments are pairs in a list, not members of an object, which keeps their order.
    EXPECT_EQ(reply, R"({"result":"return to AS","assignments":[["m_LipSync","059"],["a\"b","line\nbreak"]]})");
    // What the page reads back is what was set.
    std::optional<Value> parsed = parseJSON(reply);
    ASSERT_TRUE(parsed);
    // The pointer leads into the parsed value, which has to outlive it.
    const Value* list = member(*parsed, "assignments");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items().size(), 2u);
    EXPECT_EQ(list->items()[1].items()[0].textValue(), "a\"b");
    EXPECT_EQ(list->items()[1].items()[1].textValue(), "line\nbreak");

    EXPECT_EQ(encodeCommandReply({}), R"({"assignments":[]})");
}

TEST(MovieHostMessages, TheReadyReplyBringsTheMovieWhenThereIsOne)
{
    // The two flags differ on purpose: if the encoder swapped them, the texts below would not
    // match.
    MovieOptions movie { "file:///b/Main.swf", "file:///b/", "#0a141e", false, true, "webgl" };
    // "fileRewrite" has no counterpart among the options above; the encoder adds it. The same
    // object text must appear in both the ready reply and the load script.
    std::string options = R"({"url":"file:///b/Main.swf",)"
                          R"("base":"file:///b/","backgroundColor":"#0a141e","security":false,"sendRightClick":true,)"
                          R"("renderer":"webgl","fileRewrite":"brindlewick://app/file/"})";
    EXPECT_EQ(encodeReadyReply(movie, { { "m_early", "yes" } }), R"({"movie":)" + options + R"(,"assignments":[["m_early","yes"]]})");
    EXPECT_EQ(encodeReadyReply(std::nullopt, {}), R"({"movie":null,"assignments":[]})");
    EXPECT_EQ(loadMovieScript(movie), "brindlewickHost.loadMovie(" + options + ");");
}

TEST(MovieHostMessages, ASetVariableScriptQuotesNameAndValue)
{
    // The byte 0x80 alone is not UTF-8, so it is written as the character of that code, U+0080, in
    // escaped form.
    EXPECT_EQ(setVariableScript({ "m_LipSync", "0\x80" }), R"(brindlewickHost.setVariable("m_LipSync","0\u0080");)");
    // The quote and the line break are escaped, so the argument stays one string literal on one
    // line; the slash is written as it is.
    EXPECT_EQ(setVariableScript({ "a\"", "</script>\n" }), R"(brindlewickHost.setVariable("a\"","</script>\n");)");
}

} // namespace
