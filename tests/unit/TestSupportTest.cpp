// The shared test helpers themselves: the tests that lean on them would
// pass for the wrong reasons if hex text or a captured run came out wrong.

#include "support/Files.h"
#include "support/Hex.h"
#include "support/ScopedEnvironment.h"
#include "support/Subprocess.h"
#include "support/TemporaryDirectory.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

using namespace testsupport;

namespace {

// Digits are accepted in either case but written in lower case, so a round trip keeps the bytes
// and not necessarily the text.
TEST(HexTest, BytesAndTextGoBothWays)
{
    EXPECT_EQ(bytesFromHex("00ff10Ab"), (std::vector<std::uint8_t> { 0x00, 0xFF, 0x10, 0xAB }));
    EXPECT_TRUE(bytesFromHex("").empty());
    EXPECT_EQ(hexFromBytes(bytesFromHex("2b7e151628AED2A6")), "2b7e151628aed2a6");
    EXPECT_EQ(hex32(0xCBF43926u), "cbf43926");
    EXPECT_EQ(hex32(0), "00000000");
    // One case for each way to fail: an odd length, a letter past f, blanks, and a 0x prefix,
    // whose x is no digit although the length is even.
    for (const char* bad : { "abc", "0g", "  ", "0x12" })
        EXPECT_THROW(bytesFromHex(bad), std::invalid_argument) << bad;
}

TEST(TestNamesTest, KeepLettersAndDigitsAndOneUnderscoreForEachGap)
{
    // The three characters of "://" make one gap and so give one underscore.
    EXPECT_EQ(testNameFrom("http://example.org/lesson.swf"), "http_example_org_lesson_swf");
    // A gap at the start gives no underscore: "$" vanishes, "/../" becomes one and "%" another.
    EXPECT_EQ(testNameFrom("$R/../a%20b"), "R_a_20b");
    EXPECT_EQ(testNameFrom("/../"), "empty");
}

TEST(TemporaryDirectoryTest, IsFreshAndGoesWithEverythingInIt)
{
    // Declared outside the block so that the path is still known once its directory has been
    // removed.
    std::filesystem::path kept;
    {
        TemporaryDirectory first("brindlewick-support-test");
        TemporaryDirectory second("brindlewick-support-test");
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(std::filesystem::is_empty(first.path()));
        // Only the empty directory exists so far, so the helper has to make the folders a and a/b
        // itself.
        writeTextFile(first.file("a/b/c.txt"), "text");
        EXPECT_EQ(readTextFile(first.path() / "a/b/c.txt"), "text");
        // What cannot be read reads as nothing; what cannot be written throws.
        EXPECT_TRUE(readFile(first.path() / "missing").empty());
        EXPECT_TRUE(readFile(first.path() / "a").empty());
        // c.txt is a regular file by now, so nothing can be created beneath it.
        EXPECT_THROW(writeTextFile(first.path() / "a/b/c.txt/d", "x"), std::exception);
        kept = first.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(ScopedEnvironmentTest, PutsBackWhatWasThere)
{
    ::setenv("BRINDLEWICK_SUPPORT_TEST", "before", 1);
    {
        // nullopt removes the variable for the scope, which getenv reports as a null pointer.
        ScopedEnvironment variable("BRINDLEWICK_SUPPORT_TEST", std::nullopt);
        EXPECT_EQ(std::getenv("BRINDLEWICK_SUPPORT_TEST"), nullptr);
        variable.set("during");
        EXPECT_STREQ(std::getenv("BRINDLEWICK_SUPPORT_TEST"), "during");
    }
    EXPECT_STREQ(std::getenv("BRINDLEWICK_SUPPORT_TEST"), "before");
    ::unsetenv("BRINDLEWICK_SUPPORT_TEST");
}

TEST(SubprocessTest, ARunToItsEndGivesItsStatusAndBothOutputs)
{
    CompletedProcess run = runToCompletion({ "sh", "-c", "printf out; printf err >&2; exit 3" }, 30);
    EXPECT_EQ(run.status, 3);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, "out");
    EXPECT_EQ(run.err, "err");

    // A process ended by a signal reports 128 plus the signal's number, as shells do; SIGTERM is
    // 15.
    EXPECT_EQ(runToCompletion({ "sh", "-c", "kill -TERM $$" }, 30).status, 128 + 15);
    EXPECT_EQ(runToCompletion({ "brindlewick-no-such-program" }, 30).status, -1);
}

TEST(SubprocessTest, AProcessPastItsDeadlineIsKilled)
{
    auto start = std::chrono::steady_clock::now();
    // With exec the sleep takes over the shell's own process, so the kill leaves no child behind
    // that holds the output open.
    CompletedProcess run = runToCompletion({ "sh", "-c", "printf early; exec sleep 30" }, 0.3);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.status, 128 + 9);
    EXPECT_EQ(run.out, "early");
    // Well below the 30 seconds of the sleep, yet generous enough for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(SubprocessTest, StopEndsTheProcessByItsOwnId)
{
    Subprocess sleeper({ "sleep", "30" });
    ASSERT_TRUE(sleeper.started());
    // nullopt means the process was still running when the wait ran out.
    EXPECT_EQ(sleeper.waitForExit(0.05), std::nullopt);
    EXPECT_EQ(sleeper.stop(), 128 + 15);
    // The status stays available after stop() has collected it, even with no time to wait.
    EXPECT_EQ(sleeper.waitForExit(0), 128 + 15);
    EXPECT_FALSE(Subprocess({ "brindlewick-no-such-program" }).started());
}

} // namespace
