#pragma once

#include "archive/CCRC32.h"
#include "platform/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the shell answers a movie's resource request: who loads it, whether it
// comes from the archive, under which entry name, and which plain file it is.

namespace archive {

// The size of the pieces an archive entry is delivered in.
inline constexpr std::int32_t kChunkSize = 524288;

// FlashLoadByView (1) when the URL's text holds "http" in any case anywhere,
// not only as its scheme; FlashLoadByDelegate (2) otherwise.
std::int32_t loadCodeForURL(const platform::URL& url);

// Whether the URL's text holds ".swf" in any case anywhere (also inside a
// longer extension or the query): such requests are served from the archive.
bool isArchiveRequest(const platform::URL& url);

// The entry name for a resource specifier, taken as bytes: the ASCII letters
// a-z upper-cased and every other byte (0x80-0xFF too) unchanged, then cut to
// begin at the last "DATA/", which stays part of the name. Without "DATA/"
// the whole upper-cased text is the name.
std::string entryNameForResourceSpecifier(std::string_view specifier);

// The entry name of a request URL: its resource specifier exactly as
// written, percent-escapes and all.
std::string entryNameForURL(const platform::URL& url);

// The checksum under which the archive index lists `name`.
std::uint32_t entryChecksum(const CCRC32& crc, std::string_view name);

// The file that a plain (non-archive) request names, as a canonical path
// inside the bundle folder `bundlePath`; nothing for a URL that is not a file
// URL, a file that does not exist, or one that lies outside the bundle once
// ".." and symbolic links are resolved.
std::optional<std::string> bundleFileForURL(const platform::URL& url, const std::string& bundlePath);

} // namespace archive
