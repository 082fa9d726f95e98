/*
 * Turns a request URL into the upper-cased name of an archive entry, and that name into the CRC-32
 * that the index is searched for.
 */
#include "archive/EntryName.h"

#include "base/AsciiText.h"

namespace archive {

std::string entryNameForResourceSpecifier(std::string_view specifier)
{
    std::string name(specifier);
    for (char& c : name)
        c = base::asciiUpper(c);
    // Searching after the upper-casing also finds "data/": "//x/data/a.swf" becomes "DATA/A.SWF".
    std::size_t folder = name.rfind("DATA/");
    if (folder != std::string::npos)
        name.erase(0, folder);
    return name;
}

std::string entryNameForURL(const base::URL& url)
{
    return entryNameForResourceSpecifier(url.resourceSpecifier());
}

std::uint32_t entryChecksum(const CCRC32& crc, std::string_view name)
{
    return crc.FullCRC(reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::uint32_t>(name.size()));
}

} // namespace archive
