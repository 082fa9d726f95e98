#pragma once

#include "archive/CCRC32.h"
#include "base/URL.h"

#include <cstdint>
#include <string>
#include <string_view>

// The names under which the archive index lists its entries.

namespace archive {

// The entry name for a resource specifier, taken as bytes: the ASCII letters
// a-z upper-cased and every other byte (0x80-0xFF too) unchanged, then cut to
// begin at the last "DATA/", which stays part of the name. Without "DATA/"
// the whole upper-cased text is the name.
std::string entryNameForResourceSpecifier(std::string_view specifier);

// The entry name of a request URL: its resource specifier exactly as
// written, percent-escapes and all.
std::string entryNameForURL(const base::URL& url);

// The checksum under which the archive index lists `name`.
std::uint32_t entryChecksum(const CCRC32& crc, std::string_view name);

} // namespace archive
