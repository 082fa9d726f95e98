// The content types of the files the view serves.

#include "moviehost/ContentTypes.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace moviehost;

namespace {

// Checks which content type a path gets, one table row per test, comparing the answer with the
// row's text; PrintTo shows both sides of a row when it fails.
struct TypeCase {
    const char* path;
    const char* type;
};

void PrintTo(const TypeCase& c, std::ostream* out)
{
    *out << c.path << " -> " << c.type;
}

class ContentTypes : public testing::TestWithParam<TypeCase> { };

TEST_P(ContentTypes, FollowTheExtensionOfThePath)
{
    EXPECT_EQ(contentTypeForPath(GetParam().path), GetParam().type) << GetParam().path;
}

// Letter case and a query don't matter, only the last extension counts, and a dot in a folder name
// is no extension: "/r.d/noextension" falls back to "application/octet-stream".
INSTANTIATE_TEST_SUITE_P(Cases, ContentTypes, testing::Values(
    TypeCase { "/a/DATA/X.SWF", "application/x-shockwave-flash" },
    TypeCase { "/a/x.swf?v=2", "application/x-shockwave-flash" },
    TypeCase { "/p/826bb.wasm", "application/wasm" },
    TypeCase { "ruffle.js", "text/javascript; charset=utf-8" },
    TypeCase { "/r/notes.txt", "text/plain" },
    TypeCase { "/r/notes.txt.bak", "application/octet-stream" },
    TypeCase { "/r.d/noextension", "application/octet-stream" }));

} // namespace
