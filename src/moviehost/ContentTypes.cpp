/*
 * Cuts a URL path down to its last segment, lower-cases what follows that segment's last dot and
 * looks it up in a fixed table of content types.
 */
#include "moviehost/ContentTypes.h"

#include <cctype>
#include <utility>

namespace moviehost {

std::string contentTypeForPath(std::string_view path)
{
    std::size_t end = path.find_first_of("?#");
    if (end != std::string_view::npos)
        path = path.substr(0, end);
    // The dot is sought in the last segment alone, so one in a folder name, as in "a.b/readme",
    // makes no extension.
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    std::string extension;
    // Without a dot, or with one at the very end, the extension stays empty, matches no entry and
    // gets the default type. "A.SWF" becomes "swf" and matches.
    if (dot != std::string_view::npos) {
        for (char c : name.substr(dot + 1))
            extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        { "swf", "application/x-shockwave-flash" },
        { "html", "text/html; charset=utf-8" },
        { "htm", "text/html; charset=utf-8" },
        { "js", "text/javascript; charset=utf-8" },
        { "wasm", "application/wasm" },
        { "json", "application/json" },
        { "css", "text/css; charset=utf-8" },
        { "txt", "text/plain" },
        { "xml", "text/xml" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "gif", "image/gif" },
        { "mp3", "audio/mpeg" },
        { "flv", "video/x-flv" },
        { "mp4", "video/mp4" },
        { "map", "application/json" },
    };
    for (const auto& [known, type] : types) {
        if (extension == known)
            return std::string(type);
    }
    return "application/octet-stream";
}

} // namespace moviehost
