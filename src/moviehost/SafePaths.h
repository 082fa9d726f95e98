#pragma once

// The checks that keep the view's file serving inside the folders it
// serves: the paths of the page's and the movies' requests arrive from a
// web page and must not name anything outside.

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

// Whether `path` (absolute, without dot segments) lies inside `folder`
// (absolute, without a trailing "/"). Links inside the folder are the
// folder's own business and are followed.
bool liesInsideFolder(std::string_view path, std::string_view folder);

} // namespace moviehost
