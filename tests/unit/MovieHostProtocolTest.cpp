// The pure parts of the WebKit movie host: decoding the page's JSON messages
// into typed values, the custom scheme's URLs and their file URLs, content
// types, the language tag, and the movie header facts the host reads.

#include "moviehost/MovieHostProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace base;
using namespace moviehost;

namespace {

// -- JSON into values ------------------------------------------------------

struct ParseCase {
    const char* json;
    const char* description; // of the parsed value
    // The description alone can't tell the kinds apart: true is described as "1", just as a number
    // 1 would be, so the kind is checked as well.
    Value::Kind kind;
};

class JSONValues : public testing::TestWithParam<ParseCase> { };

TEST_P(JSONValues, ParseIntoTheKindAndDescriptionAMovieArgumentHas)
{
    // The parser returns an empty optional for a text it refuses. The ASSERT below ends the test
    // in that case, before the value is dereferenced.
    std::optional<Value> value = JSONParser::parse(GetParam().json);
    ASSERT_TRUE(value) << GetParam().json;
    EXPECT_EQ(value->kind(), GetParam().kind) << GetParam().json;
    // Comparing descriptions instead of numbers also makes the NaN row work, since NaN is not
    // equal to itself.
    EXPECT_EQ(value->description(), GetParam().description) << GetParam().json;
}

// The rows also fix some choices JSON leaves open: NaN and the infinities are accepted as bare
// words, 1e999 overflows to infinity instead of failing, a repeated key keeps its last value, and
// an object's description lists its keys sorted, so {"b":2,"a":[true]} starts with a.
INSTANTIATE_TEST_SUITE_P(Cases, JSONValues, testing::Values(
    ParseCase { "\"plain\"", "plain", Value::Kind::Text },
    ParseCase { "\"\"", "", Value::Kind::Text },
    ParseCase { "3", "3", Value::Kind::Number },
    ParseCase { "-0.5", "-0.5", Value::Kind::Number },
    ParseCase { "1e3", "1000", Value::Kind::Number },
    ParseCase { "2.5E-1", "0.25", Value::Kind::Number },
    ParseCase { "NaN", "nan", Value::Kind::Number },
    ParseCase { "Infinity", "inf", Value::Kind::Number },
    ParseCase { "-Infinity", "-inf", Value::Kind::Number },
    ParseCase { "1e999", "inf", Value::Kind::Number },
    ParseCase { "true", "1", Value::Kind::Boolean },
    ParseCase { "false", "0", Value::Kind::Boolean },
    ParseCase { "null", "<null>", Value::Kind::Null },
    ParseCase { " [ 1 , \"a\" , null ] ", "(1, a, <null>)", Value::Kind::List },
    ParseCase { "[]", "()", Value::Kind::List },
    ParseCase { "{\"b\":2,\"a\":[true]}", "{a = (1); b = 2;}", Value::Kind::Object },
    ParseCase { "{\"k\":1,\"k\":2}", "{k = 2;}", Value::Kind::Object },
    ParseCase { "{}", "{}", Value::Kind::Object },
    // Escapes, pairs of surrogates, and lone surrogates as U+FFFD.
    ParseCase { "\"a\\\"b\\\\c\\/d\\n\\t\"", "a\"b\\c/d\n\t", Value::Kind::Text },
    ParseCase { "\"\\u00e9\\u20ac\"", "\xC3\xA9\xE2\x82\xAC", Value::Kind::Text },
    ParseCase { "\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80", Value::Kind::Text },
    ParseCase { "\"\\ud83dx\"", "\xEF\xBF\xBDx", Value::Kind::Text },
    ParseCase { "\"\\ude00\"", "\xEF\xBF\xBD", Value::Kind::Text },
    ParseCase { "\"caf\xC3\xA9\"", "caf\xC3\xA9", Value::Kind::Text }));

// The parameter is a std::string, not a char pointer, so that a row can hold a NUL byte inside the
// text.
class MalformedJSON : public testing::TestWithParam<std::string> { };

TEST_P(MalformedJSON, IsRefusedWhole)
{
    EXPECT_FALSE(JSONParser::parse(GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedJSON, testing::Values(
    "", " ", "[", "]", "[1,]", "[1 2]", "{\"a\"}", "{\"a\":}", "{a:1}", "{\"a\":1,}",
    "\"open", "\"bad \\x escape\"", "\"\\u12\"", "\"raw\ncontrol\"", "01", "1.", ".5", "-", "1e", "+1",
    "tru", "nul", "NaNa", "[1] 2", "{} {}", "Inf", std::string("\"a\0b\"", 5), "[\"\\ud800\\u\"]"));

TEST(MovieHostJSON, NestingBeyondTheLimitIsRefusedAndWithinItParses)
{
    // The brackets are balanced, so the depth is the only reason to refuse this text; one level
    // less, as in the next text, has to parse.
    std::string deep = std::string(kMaximumNesting + 1, '[') + std::string(kMaximumNesting + 1, ']');
    EXPECT_FALSE(JSONParser::parse(deep));
    std::string fits = std::string(kMaximumNesting, '[') + std::string(kMaximumNesting, ']');
    EXPECT_TRUE(JSONParser::parse(fits));
    // Far deeper than the stack could take if the parser recursed freely.
    EXPECT_FALSE(JSONParser::parse(std::string(1000000, '[')));
}

// -- Bridge messages ---------------------------------------------------------

TEST(MovieHostMessages, AFunctionCallBringsItsNameAndTypedArguments)
{
    // The list holds one argument of each kind of value, including a nested list and a nested
    // object, so that the comparison below covers the conversion of them all.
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
    // Comparing the whole list at once checks the count, order, kinds and contents of the
    // arguments together.
    EXPECT_EQ(call->arguments, expected);
}

TEST(MovieHostMessages, AFunctionCallWithoutArgumentsHasAnEmptyList)
{
    // A missing args member, a null one and an empty list must be indistinguishable to the code
    // that receives the call.
    for (const char* body : { R"({"name":"doExit"})", R"({"name":"doExit","args":null})", R"({"name":"doExit","args":[]})" }) {
        std::optional<FunctionCallMessage> call = decodeFunctionCall(body);
        ASSERT_TRUE(call) << body;
        EXPECT_EQ(call->name, "doExit");
        EXPECT_TRUE(call->arguments.empty()) << body;
    }
}

TEST(MovieHostMessages, AFunctionCallWithoutATextNameOrWithOddArgumentsIsRefused)
{
    // Refused are a missing or non-text name, a message that is not an object, args that are
    // neither a list nor null, and a body that is no JSON. Unlike null, the text "a" is not taken
    // for an empty or one-element list.
    for (const char* body : { R"({"args":[]})", R"({"name":3})", R"({"name":null})", R"(["doExit"])", R"({"name":"x","args":"a"})", "\"doExit\"", "garbage" })
        EXPECT_FALSE(decodeFunctionCall(body)) << body;
}

TEST(MovieHostMessages, AnFSCommandBringsItsArgumentTextAsTheOnlyElement)
{
    std::optional<FSCommandMessage> command = decodeFSCommand(R"({"command":"LIPSYNC","args":"A01"})");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->command, "LIPSYNC");
    // The page sends the argument as one text; it is wrapped in a list, giving a command the same
    // argument type as a function call.
    EXPECT_EQ(command->arguments, ValueList { Value::text("A01") });

    // No argument text: an empty text, so that a command reading its first
    // argument finds one.
    command = decodeFSCommand(R"({"command":"doExit"})");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->arguments, ValueList { Value::text("") });

    // The command name is required and must be a text; only the argument may be left out.
    EXPECT_FALSE(decodeFSCommand(R"({"args":"x"})"));
    EXPECT_FALSE(decodeFSCommand(R"({"command":1})"));
}

TEST(MovieHostMessages, LogLinesAreTextsAndOtherItemsTheirDescriptions)
{
    std::optional<std::vector<std::string>> lines = decodeLogLines(R"({"lines":["one","",2,null]})");
    ASSERT_TRUE(lines);
    // Items that are not texts don't spoil the message: 2 becomes "2" and null becomes "<null>",
    // and the empty line keeps its place.
    EXPECT_EQ(*lines, (std::vector<std::string> { "one", "", "2", "<null>" }));
    // A text in place of the list, or no lines member at all, refuses the message instead of
    // giving an empty set of lines.
    EXPECT_FALSE(decodeLogLines(R"({"lines":"one"})"));
    EXPECT_FALSE(decodeLogLines("{}"));
}

TEST(MovieHostMessages, RepliesCarryTheResultAndTheAssignmentsInOrder)
{
    // The second pair needs escaping in both its name and its value, so an unescaped write of
    // either would break the reply.
    std::vector<Assignment> assignments { { "m_LipSync", "059" }, { "a\"b", "line\nbreak" } };
    std::string reply = encodeFunctionReply("return to AS", assignments);
    EXPECT_EQ(reply, R"({"result":"return to AS","assignments":[["m_LipSync","059"],["a\"b","line\u000abreak"]]})");
    // What the page reads back is what was set.
    std::optional<Value> parsed = JSONParser::parse(reply);
    ASSERT_TRUE(parsed);
    const Value* list = member(*parsed, "assignments");
    ASSERT_TRUE(list);
    // The size has to be certain before items()[1] is read below, hence ASSERT instead of EXPECT.
    ASSERT_EQ(list->items().size(), 2u);
    EXPECT_EQ(list->items()[1].items()[0].textValue(), "a\"b");
    EXPECT_EQ(list->items()[1].items()[1].textValue(), "line\nbreak");

    // A command's reply has no result member, and without assignments the list is still written,
    // as [].
    EXPECT_EQ(encodeCommandReply({}), R"({"assignments":[]})");
}

TEST(MovieHostMessages, TextsThatAreNotUTF8ReachTheMovieOneCharacterPerByte)
{
    // A lip-sync code of 80 or more gives a byte above 0x7F: the movie gets
    // the character of that code, not a replacement character.
    EXPECT_EQ(jsonString("0\x80\xFF"), "\"0\\u0080\\u00ff\"");
    // Well-formed UTF-8 passes through unescaped; the byte-by-byte form is for texts that are not
    // UTF-8.
    EXPECT_EQ(jsonString("\xC3\xA9"), "\"\xC3\xA9\"");
    // An overlong form and a truncated sequence are bytes too.
    EXPECT_EQ(jsonString("\xC0\xAF"), "\"\\u00c0\\u00af\"");
    // The byte E2 announces a sequence of three, but only 82 follows, so each byte becomes a
    // character of its own.
    EXPECT_EQ(jsonString("\xE2\x82"), "\"\\u00e2\\u0082\"");
    EXPECT_EQ(jsonString(std::string("a\0b", 3)), "\"a\\u0000b\"");
    std::optional<Value> back = JSONParser::parse(jsonString("\x80"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->textValue(), "\xC2\x80");
}

// -- URLs ------------------------------------------------------------------

struct MappingCase {
    const char* fileURL;
    const char* schemeURL;
};

class URLMapping : public testing::TestWithParam<MappingCase> { };

// The second conversion starts from the result of the first, so whatever the scheme URL lost would
// show up as a different file URL.
TEST_P(URLMapping, GoesBothWaysKeepingEscapesAndQuery)
{
    std::optional<std::string> scheme = schemeURLForFileURL(GetParam().fileURL);
    ASSERT_TRUE(scheme);
    EXPECT_EQ(*scheme, GetParam().schemeURL);
    std::optional<std::string> file = fileURLForSchemeURL(*scheme);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, GetParam().fileURL);
}

// Escapes are carried over as they stand, not decoded and written anew: %41 stays %41 although it
// stands for a plain A. The last row maps the root folder to the bare prefix.
INSTANTIATE_TEST_SUITE_P(Cases, URLMapping, testing::Values(
    MappingCase { "file:///b/Brindlewick.app/Contents/Resources/DATA/Menu/start.swf", "brindlewick://app/file/b/Brindlewick.app/Contents/Resources/DATA/Menu/start.swf" },
    MappingCase { "file:///b/My%20Course/DATA/a%2Bb.SWF", "brindlewick://app/file/b/My%20Course/DATA/a%2Bb.SWF" },
    MappingCase { "file:///r/text.txt?x=1&y=%41", "brindlewick://app/file/r/text.txt?x=1&y=%41" },
    MappingCase { "file:///", "brindlewick://app/file/" }));

TEST(MovieHostURLs, TheControllersFileURLsMapAsWritten)
{
    // What the controller builds for a bundle path with spaces.
    URL url = URL::fileURLWithPath("/tmp/A Course/Brindlewick.app/Contents/Resources");
    // The spaces are already %20 in the file URL; the mapping must not escape the percent sign a
    // second time.
    EXPECT_EQ(schemeURLForFileURL(url.absoluteString()), "brindlewick://app/file/tmp/A%20Course/Brindlewick.app/Contents/Resources");
    // The host "localhost" means the same as no host and is dropped, and the scheme's letter case
    // is ignored. Both spellings end in the same form as a plain file URL.
    EXPECT_EQ(schemeURLForFileURL("file://localhost/x/y.swf"), "brindlewick://app/file/x/y.swf");
    EXPECT_EQ(schemeURLForFileURL("FILE:///x"), "brindlewick://app/file/x");
}

TEST(MovieHostURLs, OnlyFileURLsAndTheSchemesMovieURLsMap)
{
    EXPECT_FALSE(schemeURLForFileURL("http://example.org/a.swf"));
    // A file on another host is not a local file, so it gets no scheme URL, unlike one on
    // localhost.
    EXPECT_FALSE(schemeURLForFileURL("file://otherhost/a.swf"));
    EXPECT_FALSE(schemeURLForFileURL("file:relative"));
    // Host pages and bridge calls share the scheme and the "app" part with movie files; only what
    // lies under /file/ turns into a file URL.
    EXPECT_FALSE(fileURLForSchemeURL("brindlewick://app/host/host.html"));
    EXPECT_FALSE(fileURLForSchemeURL("brindlewick://app/bridge/call"));
    EXPECT_FALSE(fileURLForSchemeURL("https://app/file/a.swf"));
    // A fragment names a place in a page, never part of a file.
    EXPECT_EQ(fileURLForSchemeURL("brindlewick://app/file/a/b.txt#top"), "file:///a/b.txt");
}

TEST(MovieHostURLs, ABaseEndsInOneSlash)
{
    // Relative URLs resolve against everything up to the last slash: without it, "r" itself would
    // be replaced by the relative name. A slash already there is not doubled.
    EXPECT_EQ(folderURL("brindlewick://app/file/r"), "brindlewick://app/file/r/");
    EXPECT_EQ(folderURL("brindlewick://app/file/r/"), "brindlewick://app/file/r/");
}

TEST(MovieHostURLs, RelativePathsThatCouldLeaveTheirFolderAreRefused)
{
    EXPECT_EQ(safeRelativePath("ruffle.js"), "ruffle.js");
    // The result is the decoded path, ready to be used as a file name, not as a URL.
    EXPECT_EQ(safeRelativePath("a%20b/c.wasm"), "a b/c.wasm");
    // Only segments of exactly one or two dots are special; three dots are an ordinary name.
    EXPECT_EQ(safeRelativePath("..."), "...");
    // The check has to look at the decoded path: "%2e%2e/x" becomes "../x", and %2F adds
    // separators that the raw text doesn't show. Empty segments, backslashes, NUL bytes and broken
    // escapes such as "%4" are refused too, as is a ".." that appears after a folder name.
    for (const char* path : { "", "..", "../x", "a/../../x", "a/./b", "a//b", "/abs", "a/", "%2e%2e/x", "a%2F..%2Fb/..%2F..", "%2e", "a\\b", "a%5cb", "a%00b", "%zz", "%4", "a%" })
        EXPECT_FALSE(safeRelativePath(path)) << path;
}

TEST(MovieHostURLs, DecodedFilePathsWithDotSegmentsAreRefused)
{
    EXPECT_TRUE(isPlainAbsolutePath("/b/Brindlewick.app/Contents/Resources/DATA/x.swf"));
    // A name holding what looks like an escape is a plain name once decoded.
    EXPECT_TRUE(isPlainAbsolutePath("/b/100%zz.txt"));
    // Names that merely begin with dots are allowed; a segment must be "." or ".." as a whole to
    // be refused.
    EXPECT_TRUE(isPlainAbsolutePath("/b/.hidden/..more"));
    // An empty segment counts as not plain, which rules out "/" and "/a/" along with "/a//b".
    for (const char* path : { "", "/", "relative/x", "/a/../etc", "/a/./b", "/a//b", "/a/", "/..", "/a/.." })
        EXPECT_FALSE(isPlainAbsolutePath(path)) << path;
    // The length 4 keeps the NUL and the b in the view. Taken as a C string, the text would end at
    // "/a" and pass as plain.
    EXPECT_FALSE(isPlainAbsolutePath(std::string_view("/a\0b", 4)));
}

TEST(MovieHostURLs, ThePathAfterAPrefixStopsAtQueryAndFragment)
{
    // Both the query and the fragment are cut off, leaving a bare name to look up.
    EXPECT_EQ(pathAfterPrefix("brindlewick://app/host/host.html?x#y", kHostPrefix), "host.html");
    EXPECT_EQ(pathAfterPrefix("brindlewick://app/bridge/call", kBridgePrefix), "call");
}

// -- Content types and language ---------------------------------------------

TEST(MovieHostContentTypes, FollowTheExtensionOfThePath)
{
    EXPECT_EQ(contentTypeForPath("/a/DATA/X.SWF"), "application/x-shockwave-flash");
    // The query is removed before the extension is read; otherwise the extension would be
    // "swf?v=2".
    EXPECT_EQ(contentTypeForPath("/a/x.swf?v=2"), "application/x-shockwave-flash");
    EXPECT_EQ(contentTypeForPath("/p/826bb.wasm"), "application/wasm");
    EXPECT_EQ(contentTypeForPath("ruffle.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(contentTypeForPath("/r/notes.txt"), "text/plain");
    EXPECT_EQ(contentTypeForPath("/r/notes.txt.bak"), "application/octet-stream");
    EXPECT_EQ(contentTypeForPath("/r.d/noextension"), "application/octet-stream");
}

TEST(MovieHostLanguage, TheFirstLocaleThatMakesATagCounts)
{
    EXPECT_EQ(languageTagForLocales({ "C.UTF-8", "C" }), "en-US");
    EXPECT_EQ(languageTagForLocales({}), "en-US");
    EXPECT_EQ(languageTagForLocales({ "POSIX" }), "en-US");
    // The first locale already makes a tag, so the later ones are not used; its encoding suffix is
    // dropped and the underscore becomes a hyphen.
    EXPECT_EQ(languageTagForLocales({ "de_DE.UTF-8", "de_DE", "de", "C" }), "de-DE");
    EXPECT_EQ(languageTagForLocales({ "C", "sr_RS@latin" }), "sr-RS");
    EXPECT_EQ(languageTagForLocales({ "fr" }), "fr");
    // Neither "x_" nor "e1_US" makes a tag: a language needs letters, and more than one of them.
    EXPECT_EQ(languageTagForLocales({ "x_", "e1_US", "en_US" }), "en-US");
}

// -- Movie headers -----------------------------------------------------------

// An uncompressed movie: RECT with 15-bit fields (1024 x 768 px), the given
// frame rate, one frame, and the tags given.
std::vector<std::uint8_t> movie(std::uint8_t version, std::uint16_t rate, std::vector<std::uint8_t> tags)
{
    // The last four bytes hold the file length, which is filled in at the end, once the size is
    // known.
    std::vector<std::uint8_t> data { 'F', 'W', 'S', version, 0, 0, 0, 0 };
    // nbits = 16: 5 + 64 bits = 9 bytes. xmin 0, xmax 20480, ymin 0, ymax 15360.
    std::vector<std::uint8_t> rect { 0x80, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xE0, 0x00 };
    data.insert(data.end(), rect.begin(), rect.end());
    // The rate is 8.8 fixed point with the low byte first: 24 << 8 is written as 00 18 and means
    // 24 frames per second.
    data.push_back(std::uint8_t(rate & 0xFF));
    data.push_back(std::uint8_t(rate >> 8));
    data.push_back(1);
    data.push_back(0);
    data.insert(data.end(), tags.begin(), tags.end());
    // The length counts the whole file, the first eight bytes included. Without tags it is 8 + 9 +
    // 4 = 21, stored low byte first as 15 00 00 00.
    std::uint32_t length = std::uint32_t(data.size());
    for (int i = 0; i < 4; ++i)
        data[4 + i] = std::uint8_t(length >> (8 * i));
    return data;
}

TEST(MovieHostHeaders, TheBackgroundComesFromTheFirstFrame)
{
    // FileAttributes, SetBackgroundColor 12 34 56, ShowFrame, End.
    auto data = movie(8, 24 << 8, { 0x44, 0x11, 0, 0, 0, 0, 0x43, 0x02, 0x12, 0x34, 0x56, 0x40, 0x00, 0x00, 0x00 });
    std::optional<MovieHeader> header = readUncompressedMovieHeader(data);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version, 8);
    EXPECT_EQ(header->frameCount, 1);
    // A tag starts with a 16-bit number, low byte first, holding the code above six bits of
    // length. 43 02 is 0x0243: code 9, SetBackgroundColor, with 3 bytes of body, which are red,
    // green and blue.
    EXPECT_EQ(header->backgroundRGB, 0x123456u);
    EXPECT_EQ(cssColor(*header->backgroundRGB), "#123456");

    // A colour after the first ShowFrame is not the stage's.
    auto late = movie(8, 24 << 8, { 0x40, 0x00, 0x43, 0x02, 0x12, 0x34, 0x56, 0x00, 0x00 });
    header = readUncompressedMovieHeader(late);
    ASSERT_TRUE(header);
    // The header itself is still valid; a missing colour just leaves this one field empty.
    EXPECT_FALSE(header->backgroundRGB);
}

TEST(MovieHostHeaders, ShortOrForeignBytesGiveNoHeaderAndNoOverrun)
{
    EXPECT_FALSE(readUncompressedMovieHeader(std::vector<std::uint8_t> {}));
    // The signature decides: this reader takes only "FWS", since the bytes after the first eight
    // of a "CWS" movie are compressed.
    EXPECT_FALSE(readUncompressedMovieHeader(std::vector<std::uint8_t> { 'C', 'W', 'S', 8, 0, 0, 0, 0, 0x80, 0, 0, 0 }));
    auto data = movie(8, 0x0C00, { 0x43, 0x02, 0x12, 0x34, 0x56 });
    // Every prefix is safe to read; those that cut the header (8 + 9 + 4
    // bytes) give nothing.
    for (std::size_t size = 0; size <= data.size(); ++size) {
        // Each prefix is copied into a vector of its own size, so that a read beyond the cut
        // doesn't quietly land in the remaining bytes of the movie.
        std::vector<std::uint8_t> prefix(data.begin(), data.begin() + std::ptrdiff_t(size));
        std::optional<MovieHeader> header = readUncompressedMovieHeader(prefix);
        // At 21 bytes the header is complete and the tags are missing altogether; from there to 26
        // the colour tag may be cut, but a header is still returned.
        EXPECT_EQ(header.has_value(), size >= 21) << size;
    }
    // A long tag whose length runs past the end.
    auto lying = movie(8, 0x0C00, { 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2 });
    // FF 00 is code 3 with length 0x3F, which means that the real length follows in four bytes:
    // 0x7FFFFFFF here, with only two bytes left. The tag scan ends there without a colour.
    std::optional<MovieHeader> header = readUncompressedMovieHeader(lying);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->backgroundRGB);
}

TEST(MovieHostHeaders, TheHostMovieTakesTheMainMoviesStageAndRate)
{
    // The host: 550 x 400 at 60 fps (15-bit fields), a DoAction tag with
    // stop(), ShowFrame, End.
    std::vector<std::uint8_t> host { 'F', 'W', 'S', 8, 0, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3C, 0x01, 0x00,
        0x02, 0x03, 0x07, 0x00, 0x40, 0x00, 0x00, 0x00 };
    std::optional<MovieHeader> hostHeader = readUncompressedMovieHeader(host);
    ASSERT_TRUE(hostHeader);
    // The main movie differs from the host in version, stage and rate, so each check below shows
    // from which of the two a field was taken.
    auto main = movie(6, 12 << 8, { 0x40, 0x00, 0x00, 0x00 });
    std::optional<MovieHeader> mainHeader = readUncompressedMovieHeader(main);
    ASSERT_TRUE(mainHeader);

    std::optional<std::vector<std::uint8_t>> fitted = hostMovieFittedTo(host, *mainHeader);
    ASSERT_TRUE(fitted);
    std::optional<MovieHeader> fittedHeader = readUncompressedMovieHeader(*fitted);
    ASSERT_TRUE(fittedHeader);
    EXPECT_EQ(fittedHeader->version, 8) << "the host keeps its own version (ExternalInterface needs 8)";
    // Stage and rate are compared as raw bytes, so they must be copied exactly, not decoded and
    // encoded again.
    EXPECT_EQ(fittedHeader->frameRectAndRate, mainHeader->frameRectAndRate);
    EXPECT_EQ(fittedHeader->frameCount, hostHeader->frameCount);
    // The host's tags follow unchanged, and the length field is right.
    EXPECT_TRUE(std::equal(host.begin() + std::ptrdiff_t(hostHeader->tagsOffset), host.end(), fitted->begin() + std::ptrdiff_t(fittedHeader->tagsOffset), fitted->end()));
    // Each byte is widened before the shift, because a byte promoted to int could overflow when
    // shifted by 24.
    std::uint32_t length = std::uint32_t((*fitted)[4]) | (std::uint32_t((*fitted)[5]) << 8) | (std::uint32_t((*fitted)[6]) << 16) | (std::uint32_t((*fitted)[7]) << 24);
    EXPECT_EQ(length, fitted->size());

    // A host too short to have a header gives no movie at all, even when the main movie's header
    // is valid.
    EXPECT_FALSE(hostMovieFittedTo(std::vector<std::uint8_t> { 'X' }, *mainHeader));
}

} // namespace
