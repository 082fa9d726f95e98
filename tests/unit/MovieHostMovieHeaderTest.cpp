// The movie header facts the host reads, from plain and compressed movies,
// and the host movie fitted to the main movie.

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

TEST(MovieHostHeaders, TheHostMovieTakesTheMainMoviesStageAndRate)
{
    // The host: 550 x 400 at 60 fps (15-bit fields), a DoAction tag with
    // stop(), ShowFrame, End.
    std::vector<std::uint8_t> host { 'F', 'W', 'S', 8, 0, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3C, 0x01, 0x00,
        0x02, 0x03, 0x07, 0x00, 0x40, 0x00, 0x00, 0x00 };
    std::optional<MovieHeader> hostHeader = readUncompressedMovieHeader(host);
    ASSERT_TRUE(hostHeader);
    auto main = movie(6, 12 << 8, { 0x40, 0x00, 0x00, 0x00 });
    std::optional<MovieHeader> mainHeader = readUncompressedMovieHeader(main);
    ASSERT_TRUE(mainHeader);

    std::optional<std::vector<std::uint8_t>> fitted = hostMovieFittedTo(host, *mainHeader);
    ASSERT_TRUE(fitted);
    std::optional<MovieHeader> fittedHeader = readUncompressedMovieHeader(*fitted);
    ASSERT_TRUE(fittedHeader);
    EXPECT_EQ(fittedHeader->version, 8) << "the host keeps its own version (ExternalInterface needs 8)";
    EXPECT_EQ(fittedHeader->frameRectAndRate, mainHeader->frameRectAndRate);
    EXPECT_EQ(fittedHeader->frameCount, hostHeader->frameCount);
    // The host's tags follow unchanged, and the length field is right.
    EXPECT_TRUE(std::equal(host.begin() + std::ptrdiff_t(hostHeader->tagsOffset), host.end(), fitted->begin() + std::ptrdiff_t(fittedHeader->tagsOffset), fitted->end()));
    std::uint32_t length = std::uint32_t((*fitted)[4]) | (std::uint32_t((*fitted)[5]) << 8) | (std::uint32_t((*fitted)[6]) << 16) | (std::uint32_t((*fitted)[7]) << 24);
    EXPECT_EQ(length, fitted->size());

    EXPECT_FALSE(hostMovieFittedTo(std::vector<std::uint8_t> { 'X' }, *mainHeader));
}

} // namespace
