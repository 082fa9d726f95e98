#include "moviehost/MovieHeader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace moviehost {

namespace {

// How much of a compressed movie is inflated to find its header and its
// first frame's background.
constexpr std::size_t kInflatedHeaderBytes = 64 * 1024;
// The largest main movie that is inflated whole to put the host's actions
// in front of it.
constexpr std::uint32_t kMaximumInflatedMovieBytes = 256 * 1024 * 1024;

constexpr std::uint32_t kDoActionTag = 12;
constexpr std::uint32_t kFileAttributesTag = 69;
// The FileAttributes flag of a movie whose scripts are ActionScript 3.
constexpr std::uint8_t kActionScript3Flag = 0x08;
// Movies of lower versions have neither _global nor ExternalInterface.
constexpr std::uint8_t kFirstVersionWithGlobals = 6;

// Up to `limit` bytes of the start of a zlib stream; as much as comes out
// before the stream ends, breaks off or turns out corrupt.
std::vector<std::uint8_t> inflateStart(std::span<const std::uint8_t> compressed, std::size_t limit)
{
    std::vector<std::uint8_t> out(limit);
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return {};
    // zlib reads through a pointer to non-const bytes but does not write them.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), UINT_MAX));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(limit);
    // One call inflates until the output is full, the input used up, or the
    // stream ends or fails; what came out until then is kept either way.
    inflate(&stream, Z_SYNC_FLUSH);
    out.resize(limit - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

} // namespace

std::optional<MovieHeader> readUncompressedMovieHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 9 || bytes[0] != 'F' || bytes[1] != 'W' || bytes[2] != 'S')
        return std::nullopt;
    MovieHeader header;
    header.version = bytes[3];
    // The frame RECT: 5 bits of field width, then four fields of it.
    std::size_t rectBits = 5 + 4 * static_cast<std::size_t>(bytes[8] >> 3);
    std::size_t rectEnd = 8 + (rectBits + 7) / 8;
    if (rectEnd + 4 > bytes.size())
        return std::nullopt;
    header.frameRectAndRate.assign(bytes.begin() + 8, bytes.begin() + std::ptrdiff_t(rectEnd + 2));
    header.frameCount = static_cast<std::uint16_t>(bytes[rectEnd + 2] | (bytes[rectEnd + 3] << 8));
    std::size_t position = rectEnd + 4;
    header.tagsOffset = position;
    while (position + 2 <= bytes.size()) {
        std::uint16_t codeAndLength = static_cast<std::uint16_t>(bytes[position] | (bytes[position + 1] << 8));
        position += 2;
        std::uint32_t code = codeAndLength >> 6;
        std::size_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            if (position + 4 > bytes.size())
                break;
            length = static_cast<std::size_t>(bytes[position]) | (static_cast<std::size_t>(bytes[position + 1]) << 8)
                | (static_cast<std::size_t>(bytes[position + 2]) << 16) | (static_cast<std::size_t>(bytes[position + 3]) << 24);
            position += 4;
        }
        if (code == 0 || code == 1) // End, ShowFrame
            break;
        if (code == 9 && length >= 3 && position + 3 <= bytes.size()) {
            header.backgroundRGB = (std::uint32_t(bytes[position]) << 16) | (std::uint32_t(bytes[position + 1]) << 8) | bytes[position + 2];
            break;
        }
        if (length > bytes.size() - position)
            break;
        position += length;
    }
    return header;
}

std::optional<MovieHeader> readMovieHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 8 && bytes[0] == 'C' && bytes[1] == 'W' && bytes[2] == 'S') {
        // The eight header bytes stay plain; the rest is one zlib stream.
        std::vector<std::uint8_t> plain { 'F', 'W', 'S', bytes[3], bytes[4], bytes[5], bytes[6], bytes[7] };
        std::vector<std::uint8_t> body = inflateStart(bytes.subspan(8), kInflatedHeaderBytes);
        plain.insert(plain.end(), body.begin(), body.end());
        return readUncompressedMovieHeader(plain);
    }
    return readUncompressedMovieHeader(bytes);
}

std::optional<std::vector<std::uint8_t>> movieWithActionsFirst(std::span<const std::uint8_t> movie, std::span<const std::uint8_t> actions)
{
    if (movie.size() < 8 || movie[1] != 'W' || movie[2] != 'S' || movie[3] < kFirstVersionWithGlobals)
        return std::nullopt;
    std::uint32_t declaredLength = std::uint32_t(movie[4]) | (std::uint32_t(movie[5]) << 8) | (std::uint32_t(movie[6]) << 16) | (std::uint32_t(movie[7]) << 24);
    std::vector<std::uint8_t> plain(movie.begin(), movie.begin() + 8);
    plain[0] = 'F';
    if (movie[0] == 'C') {
        // The player reads no further than the length in the header says.
        if (declaredLength < 8 || declaredLength > kMaximumInflatedMovieBytes)
            return std::nullopt;
        std::vector<std::uint8_t> body = inflateStart(movie.subspan(8), declaredLength - 8);
        plain.insert(plain.end(), body.begin(), body.end());
    } else if (movie[0] == 'F') {
        plain.insert(plain.end(), movie.begin() + 8, movie.end());
    } else {
        return std::nullopt;
    }
    std::optional<MovieHeader> header = readUncompressedMovieHeader(plain);
    if (!header)
        return std::nullopt;

    std::size_t at = header->tagsOffset;
    if (at + 2 <= plain.size()) {
        std::uint16_t codeAndLength = static_cast<std::uint16_t>(plain[at] | (plain[at + 1] << 8));
        std::size_t length = codeAndLength & 0x3F;
        if ((codeAndLength >> 6) == kFileAttributesTag && length < 0x3F && at + 2 + length <= plain.size()) {
            if (length >= 1 && (plain[at + 2] & kActionScript3Flag))
                return std::nullopt;
            at += 2 + length;
        }
    }

    // A DoAction tag, always with the long header.
    std::vector<std::uint8_t> tag { std::uint8_t((kDoActionTag << 6) | 0x3F), std::uint8_t(kDoActionTag >> 2) };
    for (int i = 0; i < 4; ++i)
        tag.push_back(std::uint8_t(actions.size() >> (8 * i)));
    tag.insert(tag.end(), actions.begin(), actions.end());
    if (plain.size() + tag.size() > UINT32_MAX)
        return std::nullopt;
    plain.insert(plain.begin() + std::ptrdiff_t(at), tag.begin(), tag.end());
    std::uint32_t length = static_cast<std::uint32_t>(plain.size());
    for (int i = 0; i < 4; ++i)
        plain[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return plain;
}

} // namespace moviehost
