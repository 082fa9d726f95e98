/*
 * Turns hex text into bytes and back, with strict checks on input and one shared digit table for
 * output.
 */
#include "support/Hex.h"

#include <charconv>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

} // namespace

std::vector<std::uint8_t> bytesFromHex(std::string_view hex)
{
    if (hex.size() % 2)
        throw std::invalid_argument("odd number of hex digits: " + std::string(hex));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // from_chars takes no sign and no "0x": two digits or it fails.
        std::uint8_t byte = 0;
        // Parsing stops at the first character that is no digit, so "4g" gives 4 without an error;
        // only the check of the end catches it.
        auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        if (error != std::errc() || end != hex.data() + i + 2)
            throw std::invalid_argument("not a hex digit in " + std::string(hex));
        bytes.push_back(byte);
    }
    return bytes;
}

std::string hexFromBytes(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high half comes first: 0xA5 gives "a", then "5".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string hex32(std::uint32_t value)
{
    std::string text(8, '0');
    // Fills from the right, lowest four bits first; all eight places are written, so 0x1F gives
    // "0000001f".
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[value & 0x0F];
    return text;
}

} // namespace testsupport
