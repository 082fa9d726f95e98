#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The bytes that `hex` spells, two digits a byte, either case. Throws
// std::invalid_argument for an odd number of digits or a character that
// is no hex digit.
std::vector<std::uint8_t> bytesFromHex(std::string_view hex);

// Two lower-case digits a byte.
std::string hexFromBytes(std::span<const std::uint8_t> bytes);

// Eight lower-case digits, as checksums are printed.
std::string hex32(std::uint32_t value);

} // namespace testsupport
