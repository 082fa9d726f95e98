/*
 * Packs a colour into a 24-bit number and writes such a number as hex text; rgbOfColor's result is
 * what cssColor takes.
 */
#include "moviehost/CSSColor.h"

#include <algorithm>

namespace moviehost {

std::string cssColor(std::uint32_t rgb)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "#";
    // Six digits from the highest down; bits above the 24th are ignored.
    for (int shift = 20; shift >= 0; shift -= 4)
        out += hex[(rgb >> shift) & 0xF];
    return out;
}

std::uint32_t rgbOfColor(const base::Color& color)
{
    // The cast cuts off the fraction, so adding 0.5 rounds: 0.5 gives 127.5 + 0.5 = 128, or 0x80.
    auto channel = [](float value) { return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (channel(color.red) << 16) | (channel(color.green) << 8) | channel(color.blue);
}

} // namespace moviehost
