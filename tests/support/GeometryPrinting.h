#pragma once

// How googletest prints the geometry values in a failed expectation:
// "{x,y,width,height}" rather than the bytes of the object. Header only, for
// the test programs that compare geometry.

#include "base/Geometry.h"

#include <ostream>

namespace base {

inline void PrintTo(const Point& point, std::ostream* out)
{
    *out << "{" << point.x << "," << point.y << "}";
}

inline void PrintTo(const Size& size, std::ostream* out)
{
    *out << "{" << size.width << "," << size.height << "}";
}

inline void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << "{" << rect.origin.x << "," << rect.origin.y << "," << rect.size.width << "," << rect.size.height << "}";
}

} // namespace base
