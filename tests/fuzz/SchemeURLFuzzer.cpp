// Feeds arbitrary request URLs to the mapping from the movie host's scheme
// to files: a movie's URL to its file URL and path, a file URL to the
// scheme and back, and the host's and player's URLs to a path relative to
// their folder. Whatever the input, a path the view would go on with names
// nothing outside its folder by its text: absolute without dot segments for
// movies, relative without "..", empty segments, backslashes or NULs for the
// view's own folders.

#include "base/URL.h"
#include "moviehost/SafePaths.h"
#include "moviehost/SchemeURLs.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool hasDotSegment(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment == "." || segment == "..")
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
    return false;
}

void checkFolderPath(std::string_view uri, std::string_view prefix)
{
    if (!uri.starts_with(prefix))
        return;
    std::optional<std::string> relative = moviehost::safeRelativePath(moviehost::pathAfterPrefix(uri, prefix));
    if (!relative)
        return;
    check(!relative->empty() && relative->front() != '/');
    check(relative->find('\0') == std::string::npos && relative->find('\\') == std::string::npos);
    check(relative->find("//") == std::string::npos && relative->back() != '/');
    check(!hasDotSegment(*relative));
    // Joined to a folder, it stays below it by its text.
    std::filesystem::path joined = (std::filesystem::path("/bundle/folder") / *relative).lexically_normal();
    check(joined.string().starts_with("/bundle/folder/"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    using namespace moviehost;

    if (std::optional<std::string> fileURL = fileURLForSchemeURL(text)) {
        check(fileURL->starts_with("file:///"));
        check(fileURL->find('#') == std::string::npos);
        if (std::optional<base::URL> url = base::URL::URLWithString(*fileURL)) {
            std::string path = url->path();
            if (isPlainAbsolutePath(path)) {
                check(path.front() == '/' && path.find('\0') == std::string::npos);
                check(!hasDotSegment(path.substr(1)));
            }
        }
        // And back: the scheme URL it came from, less any fragment.
        std::optional<std::string> again = schemeURLForFileURL(*fileURL);
        check(again && *again == text.substr(0, text.find('#')));
    }
    if (std::optional<std::string> schemeURL = schemeURLForFileURL(text)) {
        check(schemeURL->starts_with(kFilePrefix));
        check(fileURLForSchemeURL(*schemeURL).has_value());
    }
    checkFolderPath(text, kHostPrefix);
    checkFolderPath(text, kPlayerPrefix);
    check(folderURL(text).ends_with("/"));
    return 0;
}
