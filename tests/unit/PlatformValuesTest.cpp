/*
 * Checks the value types and POSIX helpers that the rest of the program builds on: URLs, printable
 * values, notifications, bundle lookup and the temporary directory. The URL, value and
 * notification tests work purely in memory. The bundle tests share a fixture that lays out a small
 * bundle on disk before each test, and the last test changes TMPDIR through a scoped helper.
 * Several expectations are exact strings, so a change in escaping, number format or key order
 * shows up here.
 */
#include "posix/DirectoryBundle.h"
#include "posix/Files.h"
#include "base/NotificationCenter.h"
#include "base/URL.h"
#include "base/Value.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace base;
using namespace posix;

namespace {

TEST(URLTest, FileURLEscapesWhatAURLCannotHold)
{
    URL url = URL::fileURLWithPath("/opt/My Course/Brindlewick.app/Contents/Resources/Pendrovale.swf");
    EXPECT_EQ(url.absoluteString(), "file:///opt/My%20Course/Brindlewick.app/Contents/Resources/Pendrovale.swf");
    EXPECT_EQ(url.scheme(), "file");
    EXPECT_EQ(url.resourceSpecifier(), "///opt/My%20Course/Brindlewick.app/Contents/Resources/Pendrovale.swf");
    EXPECT_EQ(url.path(), "/opt/My Course/Brindlewick.app/Contents/Resources/Pendrovale.swf");
    // The percent sign itself must become %25, or path() would take it for the start of an escape
    // and could not return the original name. Bytes outside ASCII are escaped one by one, so the
    // two bytes C3 A9 become %C3%A9.
    EXPECT_EQ(URL::fileURLWithPath("/a/\xC3\xA9t\xC3\xA9%").absoluteString(), "file:///a/%C3%A9t%C3%A9%25");
    EXPECT_EQ(URL::fileURLWithPath("/a/\xC3\xA9t\xC3\xA9%").path(), "/a/\xC3\xA9t\xC3\xA9%");
}

TEST(URLTest, URLWithStringAcceptsOnlyWellFormedAbsoluteURLs)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // Nothing is repaired on the way in: a space, a quote, a raw non-ASCII byte or an incomplete
    // escape such as %4 makes the whole text refused. A scheme must be there and may not start
    // with a digit.
    for (auto [text, accepted] : std::initializer_list<Case> {
             { "https://example.org/path?q=1#top", true },
             { "HTTP://EXAMPLE.ORG", true },
             { "mailto:someone@example.org", true },
             { "file:///tmp/a%20b.html", true },
             { "no-scheme.example.org/page", false },
             { "https://example.org/a b", false },
             { "https://example.org/\"quoted\"", false },
             { "https://example.org/%zz", false },
             { "https://example.org/%4", false },
             { "https://example.org/\xC3\xA9", false },
             { "1http://example.org", false },
             { "", false },
             { ":", false },
         }) {
        EXPECT_EQ(URL::URLWithString(text).has_value(), accepted) << text;
    }
    // The scheme is lowered on reading, so callers can compare it with "http" directly.
    EXPECT_EQ(URL::URLWithString("HTTP://EXAMPLE.ORG/x")->scheme(), "http");
    EXPECT_EQ(URL::URLWithString("https://example.org/a/b?c#d")->path(), "/a/b");
}

TEST(ValueTest, DescriptionsFormatLikePercentAt)
{
    // Text is handed back as it is, and a format mark inside it is not expanded.
    EXPECT_EQ(Value::text("as is %@").description(), "as is %@");
    EXPECT_EQ(Value::number(3).description(), "3");
    EXPECT_EQ(Value::number(-0.5).description(), "-0.5");
    EXPECT_EQ(Value::number(0.1).description(), "0.1");
    EXPECT_EQ(Value::number(1e21).description(), "1e+21");
    EXPECT_EQ(Value::boolean(true).description(), "1");
    EXPECT_EQ(Value::boolean(false).description(), "0");
    EXPECT_EQ(Value::null().description(), "<null>");
    EXPECT_EQ(Value::list({ Value::number(1), Value::text("b"), Value::list({}) }).description(), "(1, b, ())");
    // The entries are given as z, a and printed as a, z, so the output does not depend on the
    // order they were written in.
    EXPECT_EQ(Value::object({ { "z", Value::number(2) }, { "a", Value::text("x") } }).description(), "{a = x; z = 2;}");
    EXPECT_EQ(Value::object({}).description(), "{}");
}

TEST(NotificationCenterTest, DeliversByNameAndSenderAndStopsWhenRemoved)
{
    NotificationCenter center;
    int anySender = 0, onlyA = 0;
    int a = 0, b = 0;
    // The address of each counter serves as the observer's identity, and the same address is
    // needed later to remove it. No sender is given here, so posts from both a and b arrive.
    center.addObserver(&anySender, [&](const Notification&) { ++anySender; }, "N");
    center.addObserver(&onlyA, [&](const Notification&) { ++onlyA; }, "N", &a);
    center.postNotification("N", &a);
    center.postNotification("N", &b);
    center.postNotification("Other", &a);
    EXPECT_EQ(anySender, 2);
    EXPECT_EQ(onlyA, 1);
    center.removeObserver(&anySender, "N");
    // Only the first observer was removed, so this post raises onlyA from 1 to 2 and leaves
    // anySender at 2.
    center.postNotification("N", &a);
    EXPECT_EQ(anySender, 2);
    EXPECT_EQ(onlyA, 2);
}

TEST(NotificationCenterTest, ACallbackMayRemoveItselfWhileBeingRun)
{
    NotificationCenter center;
    int runs = 0;
    // Removal happens while the center is delivering, so delivery has to survive its list of
    // observers changing under it. The second post then finds nobody and runs stays 1.
    center.addObserver(&runs, [&](const Notification&) {
        ++runs;
        center.removeObserver(&runs, "N");
    }, "N");
    center.postNotification("N", nullptr);
    center.postNotification("N", nullptr);
    EXPECT_EQ(runs, 1);
}

class DirectoryBundleTest : public ::testing::Test {
protected:
    DirectoryBundleTest()
    {
        std::filesystem::create_directories(root / "Contents/Resources/LipSync");
        std::ofstream(root / "Contents/Resources/Pendrovale.swf") << "x";
        std::ofstream(root / "Contents/Resources/LipSync/hello.LIP") << "x";
        // This file lies outside Resources on purpose: lookups that climb out of the folder have a
        // real target, so a refusal cannot be mistaken for a missing file.
        std::ofstream(root / "Contents/secret.LIP") << "x";
    }

    testsupport::TemporaryDirectory folder { "brindlewick-bundle" };
    // Has to be declared after folder, since members are initialized in order and this one reads
    // folder's path.
    std::filesystem::path root = folder.path() / "Brindlewick.app";
};

TEST_F(DirectoryBundleTest, FindsResourcesByNameTypeAndFolder)
{
    // The trailing slash is dropped, so bundlePath gives the same text as the path without it.
    DirectoryBundle bundle(root.string() + "/");
    EXPECT_EQ(bundle.bundlePath(), root.string());
    EXPECT_EQ(bundle.pathForResource("Pendrovale", "swf"), (root / "Contents/Resources/Pendrovale.swf").string());
    EXPECT_EQ(bundle.pathForResource("pendrovale", "bin"), std::nullopt);
    EXPECT_EQ(bundle.pathForResourceOfTypeInDirectory("hello", "LIP", "LipSync"), (root / "Contents/Resources/LipSync/hello.LIP").string());
    // A folder is not a resource.
    EXPECT_EQ(bundle.pathForResource("LipSync", ""), std::nullopt);
}

TEST_F(DirectoryBundleTest, NamesFromMoviesCannotLeaveTheFolder)
{
    DirectoryBundle bundle(root.string());
    // From LipSync, "../../secret" reaches Contents/secret.LIP, which exists. "../LipSync/hello"
    // would even end at a valid resource, yet is refused, so it is the form of the name that
    // counts and not where it leads.
    for (const char* name : { "../../secret", "../LipSync/hello", "..", ".", "sub/hello" }) {
        EXPECT_EQ(bundle.pathForResourceOfTypeInDirectory(name, "LIP", "LipSync"), std::nullopt) << name;
    }
    // The length 7 keeps the zero byte inside the name; read as a C string it would be cut to
    // "hello", which does exist.
    EXPECT_EQ(bundle.pathForResourceOfTypeInDirectory(std::string("hello\0x", 7), "LIP", "LipSync"), std::nullopt);
    EXPECT_EQ(bundle.pathForResourceOfTypeInDirectory("secret", "LIP", ".."), std::nullopt);
}

TEST(FilesTest, TemporaryDirectoryEndsWithASeparator)
{
    testsupport::ScopedEnvironment tmpdir("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(temporaryDirectory(), "/var/tmp/x/");
    tmpdir.set("/var/tmp/y/");
    EXPECT_EQ(temporaryDirectory(), "/var/tmp/y/");
    // An empty value counts as unset; otherwise the result would be a lone "/" or an empty path.
    tmpdir.set("");
    EXPECT_EQ(temporaryDirectory(), "/tmp/");
    tmpdir.set(std::nullopt);
    EXPECT_EQ(temporaryDirectory(), "/tmp/");
}

} // namespace
