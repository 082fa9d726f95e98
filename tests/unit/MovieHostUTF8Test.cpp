// Telling valid UTF-8 from stray bytes, and writing code points.

#include "moviehost/UTF8.h"

#include <gtest/gtest.h>

#include <string>

using namespace moviehost;

namespace {

struct SequenceCase {
    std::string bytes;
    std::size_t length; // of the valid sequence at the start; 0: none
};

class UTF8Sequences : public testing::TestWithParam<SequenceCase> { };

TEST_P(UTF8Sequences, AreValidOnlyInTheirShortestForm)
{
    EXPECT_EQ(utf8SequenceLength(GetParam().bytes), GetParam().length) << testing::PrintToString(GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, UTF8Sequences, testing::Values(
    SequenceCase { "a", 1 },
    SequenceCase { std::string("\0", 1), 1 },
    SequenceCase { "\xC3\xA9x", 2 },
    SequenceCase { "\xE2\x82\xAC", 3 },
    SequenceCase { "\xF0\x9F\x98\x80", 4 },
    SequenceCase { "\xF4\x8F\xBF\xBF", 4 }, // U+10FFFF
    SequenceCase { "", 0 },
    SequenceCase { "\x80", 0 }, // a stray continuation byte
    SequenceCase { "\xC0\xAF", 0 }, // overlong "/"
    SequenceCase { "\xE0\x80\xAF", 0 }, // overlong "/"
    SequenceCase { "\xED\xA0\x80", 0 }, // a surrogate, U+D800
    SequenceCase { "\xF4\x90\x80\x80", 0 }, // beyond U+10FFFF
    SequenceCase { "\xE2\x82", 0 }, // cut short
    SequenceCase { "\xE2\x28\xAC", 0 }, // not a continuation byte
    SequenceCase { "\xF8\x88\x80\x80\x80", 0 })); // five bytes

TEST(MovieHostUTF8, EveryCodePointIsWrittenAsTheSequenceThatReadsBackAsIt)
{
    for (std::uint32_t codePoint : { 0x0u, 0x7Fu, 0x80u, 0xFFu, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu }) {
        std::string out;
        appendUTF8(out, codePoint);
        EXPECT_EQ(utf8SequenceLength(out), out.size()) << codePoint;
        EXPECT_EQ(out.size(), codePoint < 0x80 ? 1u : codePoint < 0x800 ? 2u : codePoint < 0x10000 ? 3u : 4u) << codePoint;
    }
    std::string euro;
    appendUTF8(euro, 0x20AC);
    EXPECT_EQ(euro, "\xE2\x82\xAC");
}

} // namespace
