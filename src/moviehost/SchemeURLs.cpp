/*
 * Converts addresses between file URLs and the kFilePrefix form by swapping the prefix and copying
 * the rest with its percent-escapes undecoded. An address with another prefix gives nothing.
 */
#include "moviehost/SchemeURLs.h"

#include <algorithm>
#include <cctype>

namespace moviehost {

std::optional<std::string> fileURLForSchemeURL(std::string_view uri)
{
    if (!uri.starts_with(kFilePrefix))
        return std::nullopt;
    std::string_view rest = uri.substr(kFilePrefix.size());
    // A fragment never reaches a file.
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    return "file:///" + std::string(rest);
}

std::optional<std::string> schemeURLForFileURL(std::string_view fileURL)
{
    constexpr std::string_view plain = "file:///";
    constexpr std::string_view localhost = "file://localhost/";
    std::string_view rest;
    if (fileURL.size() >= plain.size() && std::equal(plain.begin(), plain.end(), fileURL.begin(), [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        rest = fileURL.substr(plain.size());
    else if (fileURL.starts_with(localhost))
        rest = fileURL.substr(localhost.size());
    else
        return std::nullopt;
    return std::string(kFilePrefix) + std::string(rest);
}

std::string folderURL(std::string url)
{
    if (url.empty() || url.back() != '/')
        url += '/';
    return url;
}

// The caller must have matched the prefix already: it is not compared here, and substr throws if
// uri is shorter. The result points into uri's characters; "a.js?v=1" after the prefix gives
// "a.js".
std::string_view pathAfterPrefix(std::string_view uri, std::string_view prefix)
{
    std::string_view rest = uri.substr(prefix.size());
    std::size_t end = rest.find_first_of("?#");
    return end == std::string_view::npos ? rest : rest.substr(0, end);
}

} // namespace moviehost
