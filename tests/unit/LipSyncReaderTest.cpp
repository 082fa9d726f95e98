/*
 * Tests turning a lip-sync file into the text that the movie receives. lipFile() builds files in
 * memory with a count and codes that may disagree, and the table gives each to lipSyncText() and
 * compares the result byte for byte. Further tests cover the limits on text length and file size.
 * The last ones send a file on disk through the controller's LIPSYNC command and read the movie
 * variable it sets.
 */
#include "ArchiveTestSupport.h"
#include "ControllerTestSupport.h"

#include "lipsync/LipSync.h"
#include "support/Hex.h"

#include <string>
#include <vector>

using archivetest::Bytes;

namespace {

// A lip-sync file: 16 header bytes, the two count bytes, two unread bytes,
// then `codes`.
Bytes lipFile(std::uint8_t countLow, std::uint8_t countHigh, const Bytes& codes)
{
    // The filler is not zero, so a reader that took the count from the wrong bytes would give a
    // different text.
    Bytes file(16, 0xEE);
    file.push_back(countLow);
    file.push_back(countHigh);
    file.push_back(0xEE);
    file.push_back(0xEE);
    file.insert(file.end(), codes.begin(), codes.end());
    return file;
}

Bytes repeated(std::size_t count, std::uint8_t code) { return Bytes(count, code); }

// Right only for codes up to 79: 79 + 48 is 127, the last value that is a single byte in UTF-8.
std::string digitsOf(const Bytes& codes)
{
    std::string text;
    for (auto code : codes)
        text += static_cast<char>('0' + code);
    return text;
}

// 200 codes need the count byte 0xC8, which is above 127 and would turn negative if the low byte
// were read as signed.
Bytes cycle200()
{
    Bytes codes;
    for (int i = 0; i < 200; ++i)
        codes.push_back(static_cast<std::uint8_t>(i % 10));
    return codes;
}

struct LipCase {
    const char* label;
    Bytes file;
    // The expected text as UTF-8 bytes, so one code can account for two of them.
    std::string text;
};

void PrintTo(const LipCase& c, std::ostream* out)
{
    // The text's characters are codes + 48, not always printable.
    *out << c.label << ": " << c.file.size() << " bytes give the text bytes "
         << testsupport::hexFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()));
}

class LipSyncTextTest : public ::testing::TestWithParam<LipCase> { };

TEST_P(LipSyncTextTest, GivesTheTrackText)
{
    EXPECT_EQ(lipsync::lipSyncText(GetParam().file), GetParam().text);
}

// The count is a signed 16-bit number, low byte first: 0x00, 0x80 is -32768 and gives no text.
// Code 208 ends the text because 208 + 48 is 256, which wraps to a zero byte. In the last case the
// literal is split so that the 2 is not read as another hex digit of the escape before it.
INSTANTIATE_TEST_SUITE_P(Files, LipSyncTextTest,
    ::testing::Values(
        LipCase { "threeDigits", lipFile(0x03, 0x00, { 0, 5, 9 }), "059" },
        LipCase { "twoHundredCodes", lipFile(0xC8, 0x00, cycle200()), digitsOf(cycle200()) },
        LipCase { "missingCodesReadAsZero", lipFile(0x05, 0x00, { 7, 3 }), "73000" },
        LipCase { "countReachingPastTheEnd", lipFile(0x04, 0x00, {}), "0000" },
        LipCase { "negativeCount", lipFile(0x00, 0x80, { 1, 2, 3 }), "" },
        LipCase { "minusOne", lipFile(0xFF, 0xFF, { 1, 2, 3 }), "" },
        LipCase { "zeroCount", lipFile(0x00, 0x00, { 1, 2, 3 }), "" },
        LipCase { "codesAfterTheCountIgnored", lipFile(0x02, 0x00, { 4, 2, 9, 9 }), "42" },
        LipCase { "noFile", Bytes {}, "" },
        LipCase { "headerOnly", Bytes(16, 0x07), "" },
        LipCase { "colonForTen", lipFile(0x01, 0x00, { 10 }), ":" },
        LipCase { "codeSeventyNineIsDel", lipFile(0x01, 0x00, { 79 }), "\x7F" },
        LipCase { "code208EndsTheText", lipFile(0x04, 0x00, { 1, 2, 208, 3 }), "12" },
        LipCase { "code208First", lipFile(0x02, 0x00, { 208, 3 }), "" },
        // (code + 48) modulo 256.
        LipCase { "wrapsAroundBelow208", lipFile(0x03, 0x00, { 209, 255, 0 }), "\x01/0" },
        // Codes 80..207 give 128..255, each as U+0080..U+00FF in UTF-8.
        LipCase { "code80", lipFile(0x01, 0x00, { 80 }), "\xC2\x80" },
        LipCase { "code207", lipFile(0x01, 0x00, { 207 }), "\xC3\xBF" },
        LipCase { "mixedHighAndDigits", lipFile(0x03, 0x00, { 1, 150, 2 }), "1\xC3\x86" "2" }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LipSyncLimitsTest, ACountAbove29999IsCutTo29999)
{
    // The text buffer holds 29999 characters and the terminator.
    for (std::uint16_t count : { 29999, 30000, 0x7FFF }) {
        // The count is stored low byte first: 30000 is 0x7530, written as 0x30, 0x75. The largest
        // case, 0x7FFF, is the highest count that is not negative.
        Bytes file = lipFile(static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8), repeated(count, 1));
        EXPECT_EQ(lipsync::lipSyncText(file), std::string(29999, '1')) << count;
    }
    // 0x752E is 29998, one below the limit, so nothing is cut.
    Bytes short29998 = lipFile(0x2E, 0x75, repeated(29998, 2));
    EXPECT_EQ(lipsync::lipSyncText(short29998), std::string(29998, '2'));
}

TEST(LipSyncLimitsTest, OnlyTheFirst64KiBOfALongerFileAreUsed)
{
    // A file of 100000 bytes: nothing past byte 65535 is read (the sanitizer
    // build sees any read), and the result is that of its first 64 KiB.
    Bytes file = lipFile(0xFF, 0x7F, repeated(100000 - 20, 3));
    // After the 20 leading bytes the first 64 KiB still hold 65516 codes, more than the count of
    // 32767, so both texts are cut at 29999 characters.
    Bytes first(file.begin(), file.begin() + 65536);
    EXPECT_EQ(lipsync::lipSyncText(file), lipsync::lipSyncText(first));
    EXPECT_EQ(lipsync::lipSyncText(file), std::string(29999, '3'));
}

// Through the controller: the file is read from LipSync/NAME.LIP and the text
// lands in the movie's variable.
class LipSyncRequestTest : public ControllerTest {
protected:
    std::string deliver(const Bytes& file)
    {
        // The temporary folder is the bundle, so that the track lies inside it.
        fake.bundle.m_bundlePath = folder.path().string();
        writeFile(folder.path() / "track.LIP", file);
        fake.bundle.m_resources["LipSync/track.LIP"] = (folder.path() / "track.LIP").string();
        // The test passes a view of its own as the sender, so no launch() is needed and the text
        // must land in that view's variables.
        fakes::FakeFlashView view(fake.calls, "view", {});
        controller.flashViewInvokeFSCommandWithArguments(view, "LIPSYNC", { base::Value::text("track") });
        return view.variables().at("m_LipSync");
    }
    static void writeFile(const std::filesystem::path& path, const Bytes& bytes) { archivetest::writeFile(path, bytes); }

    // A fixture member, so the folder exists for the whole test; GoogleTest makes a new fixture
    // for each one.
    archivetest::TemporaryDirectory folder;
};

TEST_F(LipSyncRequestTest, LongFileWithAHugeCountGivesAtMost29999Characters)
{
    // The count is 30000, one above the text limit, and the file is longer than 64 KiB, so both
    // limits apply at once.
    EXPECT_EQ(deliver(lipFile(0x30, 0x75, repeated(120000, 4))), std::string(29999, '4'));
}

TEST_F(LipSyncRequestTest, HighCodesReachTheMovieAsLatin1CodePoints)
{
    // With 48 added the codes become 48, 128, 58 and 255. The second and fourth lie above 127 and
    // so take two bytes each in UTF-8.
    EXPECT_EQ(deliver(lipFile(0x04, 0x00, { 0, 80, 10, 207 })), "0\xC2\x80:\xC3\xBF");
}

} // namespace
