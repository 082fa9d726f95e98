#include "lipsync/LipSync.h"

#include <algorithm>

namespace lipsync {

namespace {

// Offsets in a lip-sync file.
constexpr std::size_t kCountOffset = 16;
constexpr std::size_t kCodesOffset = 20;

// The byte at `offset`, or 0 past the end of the file's bytes.
std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return offset < bytes.size() ? bytes[offset] : 0;
}

} // namespace

std::string lipSyncText(std::span<const std::uint8_t> fileBytes)
{
    // A longer file is read as its first kMaximumFileBytes bytes.
    std::span<const std::uint8_t> bytes = fileBytes.first(std::min(fileBytes.size(), kMaximumFileBytes));

    auto count = static_cast<std::int16_t>(static_cast<std::uint16_t>(byteAt(bytes, kCountOffset) | (byteAt(bytes, kCountOffset + 1) << 8)));
    // The text buffer holds kMaximumCodes characters and its terminator; a
    // larger count is cut to what fits.
    int codes = std::min<int>(count, kMaximumCodes);

    std::string text;
    for (int i = 0; i < codes; ++i) {
        auto character = static_cast<std::uint8_t>(byteAt(bytes, kCodesOffset + static_cast<std::size_t>(i)) + 48);
        if (character == 0)
            break;
        if (character < 0x80) {
            text += static_cast<char>(character);
        } else {
            // U+0080-U+00FF as two UTF-8 bytes.
            text += static_cast<char>(0xC0 | (character >> 6));
            text += static_cast<char>(0x80 | (character & 0x3F));
        }
    }
    return text;
}

} // namespace lipsync
