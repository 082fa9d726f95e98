#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lipsync {

// How much of a lip-sync file is ever looked at.
inline constexpr std::size_t kMaximumFileBytes = 65536;
// The most codes a track can hold.
inline constexpr int kMaximumCodes = 29999;

// The text a movie receives for a lip-sync file made of `fileBytes`: one
// character per code, (code + 48) modulo 256, up to the first zero character
// or the code count stored at offsets 16-17 (signed 16-bit little-endian),
// whichever comes first. Codes start at offset 20; codes missing from a short
// file read as 0. Only the first kMaximumFileBytes bytes are used and at most
// kMaximumCodes codes are converted.
//
// Characters 0-127 stand for themselves. Codes 80-207 give the values
// 128-255, which are not ASCII: each is delivered as the character with that
// code point (U+0080-U+00FF, written as UTF-8), so a movie can still read the
// code back with charCodeAt.
std::string lipSyncText(std::span<const std::uint8_t> fileBytes);

} // namespace lipsync
