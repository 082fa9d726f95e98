#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool {

// The readable source of a lip-sync track: codes as decimal numbers from 0
// to 255, separated by blanks, commas or line ends, in track order; "#"
// starts a comment that runs to the end of its line. The codes 0-9 reach the
// movie as the digits 0-9.
//
// The codes of `text`, or nothing with the reason in `error` ("line 3: ...").
std::optional<std::vector<std::uint8_t>> parseLipSyncSource(const std::string& text, std::string& error);

// A lip-sync file for `codes` (at most 29999): a 16-byte header, the count as
// a signed 16-bit little-endian number at offset 16, two zero bytes, then
// the codes from offset 20.
std::vector<std::uint8_t> lipSyncFile(const std::vector<std::uint8_t>& codes);

} // namespace tool
