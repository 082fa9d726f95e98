#pragma once

// The checks of the paths that the page's and the movies' requests carry:
// they arrive from a web page, and are refused here before they reach the
// file system when their text alone could name anything outside the folders
// the view serves. Whether a file may be served is then decided on disk, by
// posix::openFileConfinedToFolder.

#include <optional>
#include <string>
#include <string_view>

namespace moviehost {

// Whether a decoded file path is absolute and free of dot segments. WebKit
// resolves the dot segments of a URL before the request arrives, so any
// left after decoding came from percent-escapes ("%2e%2e%2f") and could
// reach outside the folders the path names.
bool isPlainAbsolutePath(std::string_view path);

// A relative path taken from a URL path (no query, no fragment), with
// percent-escapes decoded, or nothing when it could name anything outside
// the folder it is relative to: an empty, "." or ".." segment, a NUL byte or
// a backslash, or a bad escape.
std::optional<std::string> safeRelativePath(std::string_view path);

} // namespace moviehost
