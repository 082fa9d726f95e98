// The archive key material must not stand in the built programs as one
// block: no 8 of its bytes in a row, in their order or reversed (a wide
// immediate or a constant table holds them either way).

#include "ArchiveTestSupport.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifndef BRINDLEWICK_TOOL_PATH
#error "BRINDLEWICK_TOOL_PATH must name the built brindlewick-tool"
#endif

using namespace archivetest;

namespace {

constexpr std::size_t kRunLength = 8;

struct KeyRun {
    std::size_t offset; // in the searched bytes
    std::size_t first; // the run's first byte in the material
    bool reversed;
};

// Where any kRunLength consecutive bytes of `material`, in order or
// reversed, stand in `bytes`: the first place, or nothing.
std::optional<KeyRun> findRun(const Bytes& bytes, const Key& material)
{
    struct Window {
        std::uint64_t value;
        std::size_t first;
        bool reversed;
        bool operator<(const Window& other) const { return value < other.value; }
    };
    std::vector<Window> windows;
    for (std::size_t first = 0; first + kRunLength <= material.size(); ++first) {
        std::uint8_t run[kRunLength];
        std::copy_n(material.begin() + static_cast<std::ptrdiff_t>(first), kRunLength, run);
        std::uint64_t value;
        std::memcpy(&value, run, kRunLength);
        windows.push_back({ value, first, false });
        std::reverse(run, run + kRunLength);
        std::memcpy(&value, run, kRunLength);
        windows.push_back({ value, first, true });
    }
    std::sort(windows.begin(), windows.end());
    for (std::size_t at = 0; at + kRunLength <= bytes.size(); ++at) {
        std::uint64_t value;
        std::memcpy(&value, bytes.data() + at, kRunLength);
        auto found = std::lower_bound(windows.begin(), windows.end(), Window { value, 0, false });
        if (found != windows.end() && found->value == value)
            return KeyRun { at, found->first, found->reversed };
    }
    return std::nullopt;
}

std::string describe(const KeyRun& run)
{
    return "bytes " + std::to_string(run.first) + ".." + std::to_string(run.first + kRunLength - 1) + (run.reversed ? " reversed" : "")
        + " at file offset " + std::to_string(run.offset);
}

// The search itself, on bytes made for it.
struct SearchCase {
    const char* name;
    std::size_t first; // where the copied part of the key begins
    std::size_t length; // how many of its bytes
    bool reversed;
    std::size_t at; // where they go into the noise
    bool found;
};

void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name << ": " << c.length << " bytes from " << c.first << (c.reversed ? " reversed" : "") << " at " << c.at
         << (c.found ? ", found" : ", not found");
}

class RunSearchTest : public ::testing::TestWithParam<SearchCase> { };

TEST_P(RunSearchTest, FindsEightBytesInARowAndNoFewer)
{
    const SearchCase& c = GetParam();
    const Key& key = kNistKey;
    Bytes bytes = patternBytes(4096, 3);
    Bytes part(key.begin() + static_cast<std::ptrdiff_t>(c.first), key.begin() + static_cast<std::ptrdiff_t>(c.first + c.length));
    if (c.reversed)
        std::reverse(part.begin(), part.end());
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
    std::optional<KeyRun> run = findRun(bytes, key);
    ASSERT_EQ(run.has_value(), c.found);
    if (c.found) {
        EXPECT_EQ(run->offset, c.reversed ? c.at + c.length - kRunLength : c.at);
        EXPECT_EQ(run->reversed, c.reversed);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunSearchTest,
    ::testing::Values(
        SearchCase { "wholeKey", 0, 16, false, 1001, true },
        SearchCase { "lastEight", 8, 8, false, 3, true },
        SearchCase { "middleEightAtTheEnd", 5, 8, false, 4096 - 8, true },
        SearchCase { "reversedEight", 2, 8, true, 77, true },
        SearchCase { "sevenOnly", 0, 7, false, 500, false },
        SearchCase { "sevenReversed", 9, 7, true, 500, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The built programs, with the key material this build was configured with.
struct Program {
    const char* name;
    const char* path; // empty when this build does not make it
};

void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name << " (" << (*program.path ? program.path : "not built") << ")";
}

class KeyMaterialInProgramTest : public ::testing::TestWithParam<Program> { };

TEST_P(KeyMaterialInProgramTest, HoldsNoRunOfTheKeyOrTheIV)
{
    const Program& program = GetParam();
    if (!*program.path)
        GTEST_SKIP() << "this build makes no " << program.name;
    Bytes bytes = readFile(program.path);
    ASSERT_GT(bytes.size(), 0u) << "cannot read " << program.path;
    struct {
        const char* name;
        Key material;
    } materials[] = {
        { "key", keyFromHex(BRINDLEWICK_ARCHIVE_KEY_HEX) },
        { "IV", keyFromHex(BRINDLEWICK_ARCHIVE_IV_HEX) },
    };
    for (const auto& [name, material] : materials) {
        std::optional<KeyRun> run = findRun(bytes, material);
        EXPECT_FALSE(run.has_value()) << program.path << " holds the archive " << name << "'s " << describe(*run);
    }
}

#ifndef BRINDLEWICK_APP_PATH
#define BRINDLEWICK_APP_PATH ""
#endif

INSTANTIATE_TEST_SUITE_P(Programs, KeyMaterialInProgramTest,
    ::testing::Values(
        Program { "application", BRINDLEWICK_APP_PATH },
        Program { "tool", BRINDLEWICK_TOOL_PATH }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
