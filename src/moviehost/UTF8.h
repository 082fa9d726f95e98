#pragma once

// The little of UTF-8 that the JSON messages need: telling valid sequences
// from stray bytes, and writing a code point.

#include <cstdint>
#include <string>
#include <string_view>

namespace moviehost {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when
// it does not start with one (an overlong form, a surrogate, a code point
// beyond U+10FFFF, a cut or stray byte; also when `bytes` is empty).
std::size_t utf8SequenceLength(std::string_view bytes);

// Appends `codePoint` (at most U+10FFFF) in UTF-8.
void appendUTF8(std::string& out, std::uint32_t codePoint);

} // namespace moviehost
