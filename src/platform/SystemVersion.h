#pragma once

#include <cstdint>

namespace platform {

// Four-character selector codes of the version query.
constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
        | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

inline constexpr std::uint32_t gestaltSystemVersionMajor = fourCharCode("sys1");
inline constexpr std::uint32_t gestaltSystemVersionMinor = fourCharCode("sys2");

// The operating-system version query. On Linux the answer says which
// presentation the desktop supports: a version of 10.8 or later means the
// window manager offers native full screen, 10.7 means it does not.
class SystemVersion {
public:
    virtual ~SystemVersion() = default;

    // Stores the value for `selector` in `response` and returns 0, or returns
    // a non-zero status and leaves `response` untouched when the selector is
    // unknown or the value cannot be had.
    virtual std::int32_t gestalt(std::uint32_t selector, std::int32_t* response) = 0;
};

} // namespace platform
