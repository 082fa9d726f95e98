#include "moviehost/SafePaths.h"

#include <charconv>

namespace moviehost {

namespace {

// Whether every segment of a path (already decoded, split at "/") names a
// file or folder: none is empty, "." or "..", and no NUL byte stands in it.
bool hasOnlyPlainSegments(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('/', start);
        std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// The byte that the two hex digits at `digits` stand for.
std::optional<char> escapedByte(std::string_view digits)
{
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.size() != 2 || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return static_cast<char>(value);
}

} // namespace

bool isPlainAbsolutePath(std::string_view path)
{
    return path.size() > 1 && path[0] == '/' && hasOnlyPlainSegments(path.substr(1));
}

std::optional<std::string> safeRelativePath(std::string_view path)
{
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            std::optional<char> byte = escapedByte(path.substr(i + 1, 2));
            if (!byte)
                return std::nullopt;
            c = *byte;
            i += 2;
        }
        if (c == '\\')
            return std::nullopt;
        decoded += c;
    }
    if (!hasOnlyPlainSegments(decoded))
        return std::nullopt;
    return decoded;
}

} // namespace moviehost
