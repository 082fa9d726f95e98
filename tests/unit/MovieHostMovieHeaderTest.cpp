// The movie header facts the host reads, from plain and compressed movies,
// and the main movie with the host's actions in front.

#include "moviehost/CSSColor.h"
#include "moviehost/MovieHeader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace moviehost;

namespace {

// An uncompressed movie: RECT with 15-bit fields (1024 x 768 px), the given
// frame rate, one frame, and the tags given.
std::vector<std::uint8_t> movie(std::uint8_t version, std::uint16_t rate, std::vector<std::uint8_t> tags)
{
    std::vector<std::uint8_t> data { 'F', 'W', 'S', version, 0, 0, 0, 0 };
    // nbits = 16: 5 + 64 bits = 9 bytes. xmin 0, xmax 20480, ymin 0, ymax 15360.
    std::vector<std::uint8_t> rect { 0x80, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xE0, 0x00 };
    data.insert(data.end(), rect.begin(), rect.end());
    data.push_back(std::uint8_t(rate & 0xFF));
    data.push_back(std::uint8_t(rate >> 8));
    data.push_back(1);
    data.push_back(0);
    data.insert(data.end(), tags.begin(), tags.end());
    std::uint32_t length = std::uint32_t(data.size());
    for (int i = 0; i < 4; ++i)
        data[4 + i] = std::uint8_t(length >> (8 * i));
    return data;
}

// The same movie compressed: "CWS", the plain length field, then
// everything after the first eight bytes as one zlib stream.
std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& plain)
{
    std::vector<std::uint8_t> out { 'C', 'W', 'S', plain[3], plain[4], plain[5], plain[6], plain[7] };
    uLongf size = compressBound(uLong(plain.size() - 8));
    std::vector<std::uint8_t> body(size);
    EXPECT_EQ(compress2(body.data(), &size, plain.data() + 8, uLong(plain.size() - 8), Z_BEST_COMPRESSION), Z_OK);
    out.insert(out.end(), body.begin(), body.begin() + std::ptrdiff_t(size));
    return out;
}

// FileAttributes, SetBackgroundColor 12 34 56, ShowFrame, End.
const std::vector<std::uint8_t> kColouredFirstFrame { 0x44, 0x11, 0, 0, 0, 0, 0x43, 0x02, 0x12, 0x34, 0x56, 0x40, 0x00, 0x00, 0x00 };

TEST(MovieHostHeaders, TheBackgroundComesFromTheFirstFrame)
{
    auto data = movie(8, 24 << 8, kColouredFirstFrame);
    std::optional<MovieHeader> header = readUncompressedMovieHeader(data);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version, 8);
    EXPECT_EQ(header->frameCount, 1);
    EXPECT_EQ(header->backgroundRGB, 0x123456u);
    EXPECT_EQ(cssColor(*header->backgroundRGB), "#123456");

    // A colour after the first ShowFrame is not the stage's.
    auto late = movie(8, 24 << 8, { 0x40, 0x00, 0x43, 0x02, 0x12, 0x34, 0x56, 0x00, 0x00 });
    header = readUncompressedMovieHeader(late);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->backgroundRGB);
}

TEST(MovieHostHeaders, ShortOrForeignBytesGiveNoHeaderAndNoOverrun)
{
    EXPECT_FALSE(readUncompressedMovieHeader(std::vector<std::uint8_t> {}));
    EXPECT_FALSE(readUncompressedMovieHeader(std::vector<std::uint8_t> { 'C', 'W', 'S', 8, 0, 0, 0, 0, 0x80, 0, 0, 0 }));
    auto data = movie(8, 0x0C00, { 0x43, 0x02, 0x12, 0x34, 0x56 });
    // Every prefix is safe to read; those that cut the header (8 + 9 + 4
    // bytes) give nothing.
    for (std::size_t size = 0; size <= data.size(); ++size) {
        std::vector<std::uint8_t> prefix(data.begin(), data.begin() + std::ptrdiff_t(size));
        std::optional<MovieHeader> header = readUncompressedMovieHeader(prefix);
        EXPECT_EQ(header.has_value(), size >= 21) << size;
    }
    // A long tag whose length runs past the end.
    auto lying = movie(8, 0x0C00, { 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2 });
    std::optional<MovieHeader> header = readUncompressedMovieHeader(lying);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->backgroundRGB);
}

TEST(MovieHostHeaders, ACompressedMovieGivesTheHeaderOfItsPlainForm)
{
    auto plain = movie(10, 30 << 8, kColouredFirstFrame);
    std::optional<MovieHeader> expected = readUncompressedMovieHeader(plain);
    ASSERT_TRUE(expected);
    for (const auto& data : { plain, compressed(plain) }) {
        std::optional<MovieHeader> header = readMovieHeader(data);
        ASSERT_TRUE(header) << data[0];
        EXPECT_EQ(header->version, 10);
        EXPECT_EQ(header->frameRectAndRate, expected->frameRectAndRate);
        EXPECT_EQ(header->frameCount, expected->frameCount);
        EXPECT_EQ(header->tagsOffset, expected->tagsOffset);
        EXPECT_EQ(header->backgroundRGB, 0x123456u);
    }
}

TEST(MovieHostHeaders, ACutOrCorruptCompressedMovieGivesWhatInflatesOfIt)
{
    // The colour lies beyond the first frame's first 64 KiB: only the start is read.
    std::vector<std::uint8_t> filler { 0xFF, 0x00 }; // a long tag of code 3, 70000 bytes
    filler.insert(filler.end(), { 0x70, 0x11, 0x01, 0x00 });
    filler.resize(filler.size() + 70000, 0);
    filler.insert(filler.end(), kColouredFirstFrame.begin(), kColouredFirstFrame.end());
    std::optional<MovieHeader> plain = readUncompressedMovieHeader(movie(8, 0x0C00, filler));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->backgroundRGB, 0x123456u);
    std::optional<MovieHeader> far = readMovieHeader(compressed(movie(8, 0x0C00, filler)));
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->backgroundRGB);

    auto whole = compressed(movie(8, 0x0C00, kColouredFirstFrame));
    // Cut inside the zlib header: nothing inflates, so there is no header.
    EXPECT_FALSE(readMovieHeader(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 9)));
    // Not zlib at all.
    std::vector<std::uint8_t> garbage(whole.begin(), whole.begin() + 8);
    garbage.insert(garbage.end(), 40, 0xAB);
    EXPECT_FALSE(readMovieHeader(garbage));
    // Every cut is safe to read.
    for (std::size_t size = 0; size <= whole.size(); ++size)
        readMovieHeader(std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
}

// The tags of an uncompressed movie from `offset` on: (code, body) up to End.
std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> tagsOf(const std::vector<std::uint8_t>& data, std::size_t offset)
{
    std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> tags;
    while (offset + 2 <= data.size()) {
        unsigned codeAndLength = data[offset] | (data[offset + 1] << 8);
        offset += 2;
        std::size_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            length = data[offset] | (data[offset + 1] << 8) | (data[offset + 2] << 16) | (std::size_t(data[offset + 3]) << 24);
            offset += 4;
        }
        tags.emplace_back(codeAndLength >> 6, std::vector<std::uint8_t>(data.begin() + std::ptrdiff_t(offset), data.begin() + std::ptrdiff_t(offset + length)));
        offset += length;
        if ((codeAndLength >> 6) == 0)
            break;
    }
    return tags;
}

const std::vector<std::uint8_t> kActions { 0x96, 0x03, 0x00, 0x00, 'x', 0x00, 0x26, 0x00 }; // trace("x")
const std::vector<std::uint8_t> kStopFrame { 0x02, 0x03, 0x07, 0x00, 0x40, 0x00, 0x00, 0x00 }; // DoAction stop, ShowFrame, End

struct ActionsFirstCase {
    const char* name;
    std::vector<std::uint8_t> plain;
    bool compress;
    // The tag codes of the movie given the actions.
    std::vector<unsigned> codes;
};

void PrintTo(const ActionsFirstCase& c, std::ostream* out)
{
    *out << c.name << (c.compress ? " (compressed)" : "");
}

class ActionsFirst : public testing::TestWithParam<ActionsFirstCase> { };

TEST_P(ActionsFirst, TheActionsComeFirstInTheFirstFrameAfterFileAttributes)
{
    const ActionsFirstCase& test = GetParam();
    std::optional<std::vector<std::uint8_t>> served = movieWithActionsFirst(test.compress ? compressed(test.plain) : test.plain, kActions);
    ASSERT_TRUE(served);
    std::optional<MovieHeader> header = readUncompressedMovieHeader(*served);
    ASSERT_TRUE(header) << "served uncompressed";
    std::optional<MovieHeader> original = readMovieHeader(test.plain);
    ASSERT_TRUE(original);
    EXPECT_EQ(header->version, original->version);
    EXPECT_EQ(header->frameRectAndRate, original->frameRectAndRate);
    EXPECT_EQ(header->frameCount, original->frameCount);
    EXPECT_EQ(header->backgroundRGB, original->backgroundRGB);
    std::uint32_t length = std::uint32_t((*served)[4]) | (std::uint32_t((*served)[5]) << 8) | (std::uint32_t((*served)[6]) << 16) | (std::uint32_t((*served)[7]) << 24);
    EXPECT_EQ(length, served->size());

    auto tags = tagsOf(*served, header->tagsOffset);
    std::vector<unsigned> codes;
    for (const auto& tag : tags)
        codes.push_back(tag.first);
    EXPECT_EQ(codes, test.codes);
    auto action = std::find_if(tags.begin(), tags.end(), [](const auto& tag) { return tag.first == 12; });
    ASSERT_NE(action, tags.end());
    EXPECT_EQ(action->second, kActions);
    // Without the new tag, it is the movie as it was, length aside.
    std::vector<std::uint8_t> tag { 0x3F, 0x03, std::uint8_t(kActions.size()), 0, 0, 0 };
    tag.insert(tag.end(), kActions.begin(), kActions.end());
    auto found = std::search(served->begin(), served->end(), tag.begin(), tag.end());
    ASSERT_NE(found, served->end());
    std::vector<std::uint8_t> rest(served->begin(), found);
    rest.insert(rest.end(), found + std::ptrdiff_t(tag.size()), served->end());
    std::copy(test.plain.begin() + 4, test.plain.begin() + 8, rest.begin() + 4);
    EXPECT_EQ(rest, test.plain);
}

std::vector<std::uint8_t> withTags(std::vector<std::uint8_t> first, const std::vector<std::uint8_t>& rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(Movies, ActionsFirst, testing::Values(
    ActionsFirstCase { "SWF8", movie(8, 24 << 8, withTags({ 0x44, 0x11, 0, 0, 0, 0, 0x43, 0x02, 0x12, 0x34, 0x56 }, kStopFrame)), false, { 69, 12, 9, 12, 1, 0 } },
    ActionsFirstCase { "SWF6", movie(6, 12 << 8, withTags({ 0x43, 0x02, 0x12, 0x34, 0x56 }, kStopFrame)), false, { 12, 9, 12, 1, 0 } },
    ActionsFirstCase { "Compressed", movie(7, 30 << 8, withTags({ 0x44, 0x11, 0x01, 0, 0, 0 }, kStopFrame)), true, { 69, 12, 12, 1, 0 } },
    ActionsFirstCase { "NoTags", movie(6, 12 << 8, {}), false, { 12 } }),
    [](const testing::TestParamInfo<ActionsFirstCase>& info) { return std::string(info.param.name); });

TEST(MovieHostHeaders, MoviesThatCannotRunTheActionsGetNone)
{
    // SWF 5: no _global, no ExternalInterface.
    EXPECT_FALSE(movieWithActionsFirst(movie(5, 12 << 8, kStopFrame), kActions));
    // ActionScript 3 (FileAttributes flag 0x08).
    EXPECT_FALSE(movieWithActionsFirst(movie(9, 24 << 8, withTags({ 0x44, 0x11, 0x08, 0, 0, 0 }, kStopFrame)), kActions));
    // No SWF; LZMA; a compressed movie whose zlib stream is garbage.
    EXPECT_FALSE(movieWithActionsFirst(std::vector<std::uint8_t> { 'X', 'W', 'S', 8, 20, 0, 0, 0, 0, 0 }, kActions));
    auto lzma = movie(13, 24 << 8, kStopFrame);
    lzma[0] = 'Z';
    EXPECT_FALSE(movieWithActionsFirst(lzma, kActions));
    auto garbage = compressed(movie(8, 24 << 8, kStopFrame));
    std::fill(garbage.begin() + 8, garbage.end(), 0xAB);
    EXPECT_FALSE(movieWithActionsFirst(garbage, kActions));
    // Cut anywhere, a movie is still safe to read.
    auto whole = compressed(movie(8, 24 << 8, withTags({ 0x44, 0x11, 0, 0, 0, 0 }, kStopFrame)));
    for (std::size_t size = 0; size <= whole.size(); ++size)
        movieWithActionsFirst(std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(size)), kActions);
}

} // namespace
