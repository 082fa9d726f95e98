// Feeds arbitrary lip-sync files to the reader and checks the shape of the
// text: well-formed UTF-8 of U+0001..U+00FF, at most 29999 characters.

#include "lipsync/LipSync.h"

#include <cstdint>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text = lipsync::lipSyncText(std::span<const std::uint8_t>(data, size));
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        auto byte = static_cast<unsigned char>(text[i]);
        check(byte != 0);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        check((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size());
        auto next = static_cast<unsigned char>(text[i + 1]);
        check((next & 0xC0) == 0x80);
        i += 2;
    }
    check(characters <= static_cast<std::size_t>(lipsync::kMaximumCodes));
    return 0;
}
