#pragma once

#include <string_view>

// Plain ASCII case mapping and matching, whatever the locale says: URLs and
// archive entry names are compared byte for byte, and bytes 0x80-0xFF are
// never changed.

namespace base {

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `text` holds `needle` anywhere, ignoring ASCII case. `needle` is
// lower case.
constexpr bool containsIgnoringASCIICase(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size())
        return false;
    for (std::size_t position = 0; position + needle.size() <= text.size(); ++position) {
        std::size_t i = 0;
        while (i < needle.size() && asciiLower(text[position + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

} // namespace base
