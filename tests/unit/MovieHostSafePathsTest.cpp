// The checks that keep the view's file serving inside its folders.

#include "moviehost/SafePaths.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace moviehost;

namespace {

TEST(MovieHostPaths, RelativePathsThatCouldLeaveTheirFolderAreRefused)
{
    EXPECT_EQ(safeRelativePath("ruffle.js"), "ruffle.js");
    EXPECT_EQ(safeRelativePath("a%20b/c.wasm"), "a b/c.wasm");
    EXPECT_EQ(safeRelativePath("..."), "...");
    for (const char* path : { "", "..", "../x", "a/../../x", "a/./b", "a//b", "/abs", "a/", "%2e%2e/x", "a%2F..%2Fb/..%2F..", "%2e", "a\\b", "a%5cb", "a%00b", "%zz", "%4", "a%", "%+1", "%-1" })
        EXPECT_FALSE(safeRelativePath(path)) << path;
}

TEST(MovieHostPaths, DecodedFilePathsWithDotSegmentsAreRefused)
{
    EXPECT_TRUE(isPlainAbsolutePath("/b/Brindlewick.app/Contents/Resources/DATA/x.swf"));
    // A name holding what looks like an escape is a plain name once decoded.
    EXPECT_TRUE(isPlainAbsolutePath("/b/100%zz.txt"));
    EXPECT_TRUE(isPlainAbsolutePath("/b/.hidden/..more"));
    for (const char* path : { "", "/", "relative/x", "/a/../etc", "/a/./b", "/a//b", "/a/", "/..", "/a/.." })
        EXPECT_FALSE(isPlainAbsolutePath(path)) << path;
    EXPECT_FALSE(isPlainAbsolutePath(std::string_view("/a\0b", 4)));
}

} // namespace
