/*
 * Checks the checksum class against published values and against referenceCrc32, a second
 * implementation from the test support. The first table of cases also holds the reference to the
 * fixed values, and the later tests then use it for inputs without a known result. Further tests
 * cover the lookup table, checksums computed in pieces and the reversal of bits.
 */
#include "ArchiveTestSupport.h"
#include "support/Hex.h"

#include "archive/CCRC32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using archivetest::referenceCrc32;

// Passes the length along with the bytes, so a zero byte inside the text is counted like the
// others.
std::uint32_t fullCRC(const CCRC32& crc, const std::string& text)
{
    return crc.FullCRC(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// The text is a std::string, as one case consists of a single zero byte, which a C string would
// take for its end.
struct KnownChecksum {
    const char* label;
    std::string text;
    std::uint32_t expected;
};

void PrintTo(const KnownChecksum& c, std::ostream* out)
{
    *out << c.label << ": " << ::testing::PrintToString(c.text) << " has the checksum " << testsupport::hex32(c.expected);
}

class FullCRCTest : public ::testing::TestWithParam<KnownChecksum> { };

// The reference is checked by the same rows, because the tests below rely on it. Only for
// "entryName" does the expected value come from the reference itself.
TEST_P(FullCRCTest, GivesTheStandardChecksum)
{
    CCRC32 crc;
    EXPECT_EQ(fullCRC(crc, GetParam().text), GetParam().expected);
    EXPECT_EQ(referenceCrc32(GetParam().text), GetParam().expected);
}

// The one-byte cases can be followed by hand. For 0xFF the start value 0xFFFFFFFF selects entry 0,
// which is 0; the shift leaves 0x00FFFFFF, and inverting it gives 0xFF000000. For 0x00 entry 255,
// 0x2D02EF8D, is combined with 0x00FFFFFF into 0x2DFD1072, which inverts to 0xD202EF8D.
INSTANTIATE_TEST_SUITE_P(Known, FullCRCTest,
    ::testing::Values(
        KnownChecksum { "digits", "123456789", 0xCBF43926u },
        KnownChecksum { "abc", "abc", 0x352441C2u },
        KnownChecksum { "fox", "The quick brown fox jumps over the lazy dog", 0x414FA339u },
        KnownChecksum { "oneZeroByte", std::string(1, '\0'), 0xD202EF8Du },
        KnownChecksum { "oneFFByte", std::string(1, '\xFF'), 0xFF000000u },
        KnownChecksum { "entryName", "DATA/MENU/START.SWF", referenceCrc32("DATA/MENU/START.SWF") }),
    [](const auto& info) { return std::string(info.param.label); });

// With no bytes the start value 0xFFFFFFFF is only inverted, which gives 0.
TEST(CCRC32Test, EmptyInputGivesZeroWithoutReadingTheData)
{
    CCRC32 crc;
    // A null pointer would fault if it were read.
    EXPECT_EQ(crc.FullCRC(nullptr, 0), 0u);
}

TEST(CCRC32Test, TableIsTheStandardReflectedTable)
{
    CCRC32 crc;
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Works out each entry bit by bit. 128, for example, is shifted down to 1 in seven steps,
        // and the eighth gives 0xEDB88320.
        std::uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : (r >> 1);
        ASSERT_EQ(crc.table()[i], r) << "entry " << i;
    }
    // Two fixed values, so that the table isn't judged by the loop above alone.
    EXPECT_EQ(crc.table()[0], 0u);
    EXPECT_EQ(crc.table()[255], 0x2D02EF8Du);
}

TEST(CCRC32Test, InitializeAgainLeavesTheTableUnchanged)
{
    CCRC32 crc;
    // Copied out, because table() points into the object that is about to be filled again.
    std::vector<std::uint32_t> before(crc.table(), crc.table() + 256);
    crc.Initialize();
    EXPECT_EQ(std::vector<std::uint32_t>(crc.table(), crc.table() + 256), before);
}

TEST(CCRC32Test, HighBytesCountAsUnsignedValues)
{
    // Sign extension of 0x80..0xFF would index the table with the wrong
    // entry; every such byte must agree with the bitwise reference.
    CCRC32 crc;
    std::string high;
    // Counts in an int: a byte could never exceed 0xFF, and the loop would not end.
    for (int value = 0x80; value <= 0xFF; ++value) {
        std::string one(1, static_cast<char>(value));
        ASSERT_EQ(fullCRC(crc, one), referenceCrc32(one)) << value;
        high += one;
    }
    // All 128 bytes in one run, so that each also meets the running value left by those before it.
    EXPECT_EQ(fullCRC(crc, high), referenceCrc32(high));
    EXPECT_EQ(fullCRC(crc, "DATA/CAF\xC3\x89.SWF"), referenceCrc32("DATA/CAF\xC3\x89.SWF"));
}

// Each pair of cuts splits the 27 bytes into three pieces, and pieces of no bytes occur at both
// ends and in the middle.
TEST(CCRC32Test, PartialCRCInAnyPiecesGivesTheFullCRC)
{
    CCRC32 crc;
    const std::string text = "DATA/LESSONS/UNIT 1/\xE9t\xE9.SWF";
    auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::uint32_t>(text.size());
    std::uint32_t expected = crc.FullCRC(bytes, length);
    for (std::uint32_t cut = 0; cut <= length; ++cut) {
        for (std::uint32_t second = cut; second <= length; ++second) {
            // PartialCRC neither sets the start value nor inverts the result; the caller does
            // both, here and in the comparison below.
            std::uint32_t running = 0xFFFFFFFFu;
            crc.PartialCRC(&running, bytes, cut);
            crc.PartialCRC(&running, bytes + cut, second - cut);
            crc.PartialCRC(&running, bytes + second, length - second);
            ASSERT_EQ(running ^ 0xFFFFFFFFu, expected) << cut << "," << second;
        }
    }
}

// The value comes back as it was, not inverted, and the null pointer is not read.
TEST(CCRC32Test, PartialCRCOfNoBytesLeavesTheRunningValue)
{
    CCRC32 crc;
    std::uint32_t running = 0x12345678u;
    crc.PartialCRC(&running, nullptr, 0);
    EXPECT_EQ(running, 0x12345678u);
}

// The width is signed so that a negative one can be tried as well.
struct ReflectCase {
    std::uint32_t value;
    std::int8_t width;
    std::uint32_t expected;

    // "0x1FF_width8"; a negative width is "Minus1".
    std::string name() const
    {
        // A minus sign isn't allowed in a test name, so -1 is written as "Minus1".
        return "0x" + testsupport::hex32(value) + "_width" + (width < 0 ? "Minus" + std::to_string(-width) : std::to_string(width));
    }
};

// The width is converted to int because a std::int8_t would be printed as a character.
void PrintTo(const ReflectCase& c, std::ostream* out)
{
    *out << "the low " << int(c.width) << " bits of 0x" << testsupport::hex32(c.value) << " reversed are 0x" << testsupport::hex32(c.expected);
}

class ReflectTest : public ::testing::TestWithParam<ReflectCase> { };

TEST_P(ReflectTest, ReversesTheLowBits)
{
    CCRC32 crc;
    EXPECT_EQ(crc.Reflect(GetParam().value, GetParam().width), GetParam().expected);
}

// Within the width the lowest bit becomes the highest: 0xB in 4 bits is 1011 and turns into 1101,
// 0xD. Of 0x301 only the low byte 0x01 counts, which gives 0x80. A width of zero or below gives 0.
INSTANTIATE_TEST_SUITE_P(Widths, ReflectTest,
    ::testing::Values(
        ReflectCase { 1, 8, 0x80 },
        ReflectCase { 1, 32, 0x80000000u },
        ReflectCase { 0xFFFFFFFFu, 0, 0 },
        ReflectCase { 0x12345678u, 0, 0 },
        ReflectCase { 0xFF, -1, 0 },
        // Bits at the width and above are dropped.
        ReflectCase { 0x1FF, 8, 0xFF },
        ReflectCase { 0x301, 8, 0x80 },
        ReflectCase { 0x12345678u, 32, 0x1E6A2C48u },
        ReflectCase { 0x80000000u, 32, 1 },
        ReflectCase { 0xB, 4, 0xD }),
    [](const auto& info) { return info.param.name(); });

} // namespace
