// The movie host scheme's URLs and the file URLs they stand for.

#include "moviehost/SchemeURLs.h"

#include "base/URL.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace base;
using namespace moviehost;

namespace {

struct MappingCase {
    const char* fileURL;
    const char* schemeURL;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter; without it a failing
// case would be printed as raw bytes.
void PrintTo(const MappingCase& c, std::ostream* out)
{
    *out << c.fileURL << " <-> " << c.schemeURL;
}

class URLMapping : public testing::TestWithParam<MappingCase> { };

// The second mapping is fed the result of the first, so each row is a full round trip. The asserts
// stop the test before an empty optional is read.
TEST_P(URLMapping, GoesBothWaysKeepingEscapesAndQuery)
{
    std::optional<std::string> scheme = schemeURLForFileURL(GetParam().fileURL);
    ASSERT_TRUE(scheme);
    EXPECT_EQ(*scheme, GetParam().schemeURL);
    std::optional<std::string> file = fileURLForSchemeURL(*scheme);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, GetParam().fileURL);
}

INSTANTIATE_TEST_SUITE_P(Cases, URLMapping, testing::Values(
    MappingCase { "file:///b/Brindlewick.app/Contents/Resources/DATA/Menu/start.swf", "brindlewick://app/file/b/Brindlewick.app/Contents/Resources/DATA/Menu/start.swf" },
    MappingCase { "file:///b/My%20Course/DATA/a%2Bb.SWF", "brindlewick://app/file/b/My%20Course/DATA/a%2Bb.SWF" },
    MappingCase { "file:///r/text.txt?x=1&y=%41", "brindlewick://app/file/r/text.txt?x=1&y=%41" },
    MappingCase { "file:///", "brindlewick://app/file/" }));

TEST(MovieHostURLs, TheControllersFileURLsMapAsWritten)
{
    // What the controller builds for a bundle path with spaces.
    URL url = URL::fileURLWithPath("/tmp/A Course/Brindlewick.app/Contents/Resources");
    EXPECT_EQ(schemeURLForFileURL(url.absoluteString()), "brindlewick://app/file/tmp/A%20Course/Brindlewick.app/Contents/Resources");
    EXPECT_EQ(schemeURLForFileURL("file://localhost/x/y.swf"), "brindlewick://app/file/x/y.swf");
    EXPECT_EQ(schemeURLForFileURL("FILE:///x"), "brindlewick://app/file/x");
}

TEST(MovieHostURLs, OnlyFileURLsAndTheSchemesMovieURLsMap)
{
    // Each refusal has its own cause: another scheme, a host other than localhost, no absolute
    // path, two prefixes that are not the file prefix, and https in place of the host's scheme.
    EXPECT_FALSE(schemeURLForFileURL("http://example.org/a.swf"));
    EXPECT_FALSE(schemeURLForFileURL("file://otherhost/a.swf"));
    EXPECT_FALSE(schemeURLForFileURL("file:relative"));
    EXPECT_FALSE(fileURLForSchemeURL("brindlewick://app/host/host.html"));
    EXPECT_FALSE(fileURLForSchemeURL("brindlewick://app/bridge/call"));
    EXPECT_FALSE(fileURLForSchemeURL("https://app/file/a.swf"));
    // A fragment names a place in a page, never part of a file.
    EXPECT_EQ(fileURLForSchemeURL("brindlewick://app/file/a/b.txt#top"), "file:///a/b.txt");
}

TEST(MovieHostURLs, ABaseEndsInOneSlash)
{
    // A relative name replaces whatever follows the last slash of its base. Against .../file/r the
    // name a.swf would give .../file/a.swf, losing the folder r.
    EXPECT_EQ(folderURL("brindlewick://app/file/r"), "brindlewick://app/file/r/");
    EXPECT_EQ(folderURL("brindlewick://app/file/r/"), "brindlewick://app/file/r/");
}

TEST(MovieHostURLs, ThePathAfterAPrefixStopsAtQueryAndFragment)
{
    EXPECT_EQ(pathAfterPrefix("brindlewick://app/host/host.html?x#y", kHostPrefix), "host.html");
    EXPECT_EQ(pathAfterPrefix("brindlewick://app/bridge/call", kBridgePrefix), "call");
}

} // namespace
