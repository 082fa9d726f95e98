#include "moviehost/MovieHeader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace moviehost {

namespace {

// How much of a compressed movie is inflated to find its header and its
// first frame's background.
constexpr std::size_t kInflatedHeaderBytes = 64 * 1024;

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

std::optional<std::vector<std::uint8_t>> hostMovieFittedTo(std::span<const std::uint8_t> host, const MovieHeader& main)
{
    std::optional<MovieHeader> hostHeader = readUncompressedMovieHeader(host);
    if (!hostHeader || main.frameRectAndRate.size() < 3)
        return std::nullopt;
    std::vector<std::uint8_t> out { 'F', 'W', 'S', hostHeader->version, 0, 0, 0, 0 };
    out.insert(out.end(), main.frameRectAndRate.begin(), main.frameRectAndRate.end());
    out.push_back(static_cast<std::uint8_t>(hostHeader->frameCount & 0xFF));
    out.push_back(static_cast<std::uint8_t>(hostHeader->frameCount >> 8));
    out.insert(out.end(), host.begin() + std::ptrdiff_t(hostHeader->tagsOffset), host.end());
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

} // namespace moviehost
