/*
 * Decides from a URL's text how a movie's request is answered. Requests that mention ".swf" belong
 * to the archive, and their specifier is turned into an entry name and then a checksum for the
 * index. For a plain file, the URL's path is resolved and accepted only below the bundle folder.
 */
#include "ResourceRequest.h"

#include "platform/FlashView.h"
#include "platform/Files.h"

namespace archive {

namespace {

// Plain ASCII case mapping, whatever the locale says.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `needle` is lower case.
bool containsIgnoringASCIICase(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size())
        return false;
    // Tries each start at which the needle still fits. An empty needle matches at position 0, even
    // in an empty text.
    for (std::size_t position = 0; position + needle.size() <= text.size(); ++position) {
        std::size_t i = 0;
        while (i < needle.size() && asciiLower(text[position + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

} // namespace

std::int32_t loadCodeForURL(const platform::URL& url)
{
    return containsIgnoringASCIICase(url.absoluteString(), "http") ? platform::FlashLoadByView : platform::FlashLoadByDelegate;
}

bool isArchiveRequest(const platform::URL& url)
{
    return containsIgnoringASCIICase(url.absoluteString(), ".swf");
}

std::string entryNameForResourceSpecifier(std::string_view specifier)
{
    std::string name(specifier);
    for (char& c : name)
        c = asciiUpper(c);
    // The last occurrence counts: "//DATA/OLD/DATA/A.SWF" is cut to "DATA/A.SWF".
    std::size_t folder = name.rfind("DATA/");
    if (folder != std::string::npos)
        name.erase(0, folder);
    return name;
}

std::string entryNameForURL(const platform::URL& url)
{
    return entryNameForResourceSpecifier(url.resourceSpecifier());
}

std::uint32_t entryChecksum(const CCRC32& crc, std::string_view name)
{
    return crc.FullCRC(reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::uint32_t>(name.size()));
}

std::optional<std::string> bundleFileForURL(const platform::URL& url, const std::string& bundlePath)
{
    if (!url.isFileURL())
        return std::nullopt;
    std::string path = url.path();
    // A NUL would end the path early for the system.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    // Both paths must be canonical because the test below compares plain text: "/b/../etc/x"
    // begins with "/b/" although it lies outside "/b".
    std::optional<std::string> file = platform::canonicalPath(path);
    std::optional<std::string> bundle = platform::canonicalPath(bundlePath);
    if (!file || !bundle)
        return std::nullopt;
    // With the slash, a sibling folder such as "Brindlewick.app-evil" does
    // not pass for the bundle.
    std::string prefix = *bundle;
    if (prefix.back() != '/')
        prefix += '/';
    // Only as many characters as the prefix has are compared. A shorter path is unequal, so the
    // bundle folder itself, which lacks the final slash, gives nothing.
    if (file->compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return file;
}

} // namespace archive
