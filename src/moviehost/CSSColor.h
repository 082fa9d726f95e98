#pragma once

// The movie's background colour as the page takes it.

#include "base/Geometry.h"

#include <cstdint>
#include <string>

namespace moviehost {

// 0xRRGGBB as "#rrggbb".
std::string cssColor(std::uint32_t rgb);

// The colour as 0xRRGGBB, each channel clamped to 0...1 and rounded; the
// alpha is dropped.
std::uint32_t rgbOfColor(const base::Color& color);

} // namespace moviehost
