// The bundle's contract, held against the fake bundle of the controller's
// unit tests and against the bundle folder on disk: the same lookups must
// find the same resources, and the same names, which come from movies, must
// find nothing.

#include "FakePlatform.h"
#include "posix/DirectoryBundle.h"
#include "support/Files.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kResources = "/Contents/Resources/";

// One implementation of the bundle, and how a test puts resources in it.
class BundleHarness {
public:
    virtual ~BundleHarness() = default;
    virtual platform::Bundle& bundle() = 0;
    // A regular file at `relative` inside Contents/Resources.
    virtual void addResource(const std::string& relative) = 0;
    // A folder there.
    virtual void addFolder(const std::string& relative) = 0;
};

// The fake lists its resources by name; a folder is no entry at all.
class FakeBundleHarness final : public BundleHarness {
public:
    platform::Bundle& bundle() override { return m_bundle; }
    void addResource(const std::string& relative) override { m_bundle.m_resources[relative] = m_bundle.m_bundlePath + kResources + relative; }
    void addFolder(const std::string&) override { }

private:
    fakes::CallLog m_calls;
    fakes::FakeBundle m_bundle { m_calls };
};

class DirectoryBundleHarness final : public BundleHarness {
public:
    platform::Bundle& bundle() override { return m_bundle; }
    void addResource(const std::string& relative) override { testsupport::writeTextFile(m_root + kResources + relative, "x"); }
    void addFolder(const std::string& relative) override { std::filesystem::create_directories(m_root + kResources + relative); }

private:
    testsupport::TemporaryDirectory m_folder { "brindlewick-bundle-contract" };
    std::string m_root = m_folder.file("Brindlewick.app");
    // Given with a trailing slash, which the bundle drops.
    posix::DirectoryBundle m_bundle { m_root + "/" };
};

struct BundleImplementation {
    const char* name;
    std::function<std::unique_ptr<BundleHarness>()> make;
};

void PrintTo(const BundleImplementation& implementation, std::ostream* out)
{
    *out << implementation.name;
}

// A lookup, and the resource it finds (relative to Contents/Resources), if any.
struct Lookup {
    std::string name;
    std::string type;
    std::optional<std::string> directory;
    std::optional<std::string> finds;
};

std::ostream& operator<<(std::ostream& out, const Lookup& lookup)
{
    out << "name \"" << lookup.name << "\" type \"" << lookup.type << "\"";
    if (lookup.directory)
        out << " in \"" << *lookup.directory << "\"";
    return out << (lookup.finds ? " finds " + *lookup.finds : std::string(" finds nothing"));
}

class BundleContract : public testing::TestWithParam<BundleImplementation> {
protected:
    void SetUp() override
    {
        m_harness = GetParam().make();
        for (const char* resource : { "Pendrovale.swf", "pendrovale.bin", "README", "archive.tar.gz", "LipSync/hello.LIP", "LipSync/deeper/down.LIP", "./dot.swf", "../secret.LIP" })
            m_harness->addResource(resource);
        m_harness->addFolder("Folder");
    }

    std::optional<std::string> look(const Lookup& lookup)
    {
        platform::Bundle& bundle = m_harness->bundle();
        if (lookup.directory)
            return bundle.pathForResourceOfTypeInDirectory(lookup.name, lookup.type, *lookup.directory);
        return bundle.pathForResource(lookup.name, lookup.type);
    }

    std::unique_ptr<BundleHarness> m_harness;
};

TEST_P(BundleContract, TheBundlePathHasNoTrailingSlashAndHoldsTheResources)
{
    std::string path = m_harness->bundle().bundlePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.back(), '/');
    EXPECT_EQ(m_harness->bundle().pathForResource("Pendrovale", "swf"), path + kResources + "Pendrovale.swf");
}

TEST_P(BundleContract, LookupsFindTheFilesTheyNameAndNothingElse)
{
    std::string resources = m_harness->bundle().bundlePath() + kResources;
    const std::vector<Lookup> lookups {
        { "Pendrovale", "swf", {}, "Pendrovale.swf" },
        { "pendrovale", "bin", {}, "pendrovale.bin" },
        // Names are compared as they are.
        { "pendrovale", "swf", {}, {} },
        { "Pendrovale", "SWF", {}, {} },
        { "missing", "swf", {}, {} },
        // No type: the name alone.
        { "README", "", {}, "README" },
        { "archive", "tar.gz", {}, "archive.tar.gz" },
        { "archive.tar", "gz", {}, "archive.tar.gz" },
        // A folder is no resource.
        { "Folder", "", {}, {} },
        { "LipSync", "", {}, {} },
        { "hello", "LIP", "LipSync", "LipSync/hello.LIP" },
        { "hello", "LIP", {}, {} },
        { "hello", "LIP", "Other", {} },
        // A name, type or folder holding "/" or one that is "." or ".."
        // finds nothing, not even a resource that the path would name.
        { "LipSync/hello", "LIP", {}, {} },
        { "deeper/down", "LIP", "LipSync", {} },
        { "down", "LIP", "LipSync/deeper", {} },
        { "../secret", "LIP", {}, {} },
        { "../../secret", "LIP", "LipSync", {} },
        { "secret", "LIP", "..", {} },
        { "dot", "swf", ".", {} },
        { "..", "", "LipSync", {} },
        { "hello", "LIP/..", "LipSync", {} },
        { std::string("hello\0x", 7), "LIP", "LipSync", {} },
    };
    for (const Lookup& lookup : lookups) {
        std::optional<std::string> expected;
        if (lookup.finds)
            expected = resources + *lookup.finds;
        EXPECT_EQ(look(lookup), expected) << lookup;
    }
}

const BundleImplementation kFake { "Fake", [] { return std::make_unique<FakeBundleHarness>(); } };
const BundleImplementation kDirectory { "Directory", [] { return std::make_unique<DirectoryBundleHarness>(); } };

INSTANTIATE_TEST_SUITE_P(Bundle, BundleContract, testing::Values(kFake, kDirectory),
    [](const testing::TestParamInfo<BundleImplementation>& info) { return std::string(info.param.name); });

} // namespace
