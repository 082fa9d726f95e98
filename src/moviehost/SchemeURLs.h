#pragma once

// The URLs of the movie host's custom scheme, all of one origin:
//   brindlewick://app/host/<name>     the host page and its script
//   brindlewick://app/player/<name>   the player runtime (the plug-in folder)
//   brindlewick://app/file/<path>     what movies ask for: the file URL file://<path>
//   brindlewick://app/bridge/<op>     the page's synchronous POSTs to the view
//
// A movie URL carries the path of its file URL exactly as written, so its
// percent-escapes reach the shell unchanged ("%20" stays "%20").

#include <optional>
#include <string>
#include <string_view>

namespace moviehost {

inline constexpr std::string_view kScheme = "brindlewick";
inline constexpr std::string_view kHostPrefix = "brindlewick://app/host/";
inline constexpr std::string_view kPlayerPrefix = "brindlewick://app/player/";
inline constexpr std::string_view kFilePrefix = "brindlewick://app/file/";
inline constexpr std::string_view kBridgePrefix = "brindlewick://app/bridge/";
inline constexpr std::string_view kHostPageURL = "brindlewick://app/host/host.html";

// The files of the host folder that the view treats specially: the page it
// loads, and the actions it puts in front of the main movie (built by
// resources/moviehost/hostactions.py; never served to the page).
inline constexpr std::string_view kHostPageName = "host.html";
inline constexpr std::string_view kHostActionsName = "hostactions.bin";
// The file of the plug-in folder that shows the runtime is there.
inline constexpr std::string_view kPlayerScriptName = "ruffle.js";

// The file URL that a movie URL of the scheme stands for, query included:
// "brindlewick://app/file/a/b%20c.swf?x" -> "file:///a/b%20c.swf?x". Nothing
// for any other URL.
std::optional<std::string> fileURLForSchemeURL(std::string_view uri);

// The movie URL of the scheme for a local file URL ("file:///path" or
// "file://localhost/path"), query included; nothing for any other URL.
std::optional<std::string> schemeURLForFileURL(std::string_view fileURL);

// The same URL ending in exactly one "/", as a base that relative requests
// resolve inside of (a folder URL without it would lose its last name).
std::string folderURL(std::string url);

// The path part of a URL's text after a known prefix: up to "?" or "#".
// `uri` starts with `prefix`.
std::string_view pathAfterPrefix(std::string_view uri, std::string_view prefix);

} // namespace moviehost
