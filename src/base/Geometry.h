#pragma once

// Points, sizes and rectangles in screen coordinates: the origin is the
// lower-left corner of the main screen and y grows upwards. All values are
// 32-bit floats. Only the GTK layer converts to X11's top-left coordinates.

namespace base {

struct Point {
    float x = 0;
    float y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect makeRect(float x, float y, float width, float height)
{
    return Rect { { x, y }, { width, height } };
}

// An opaque RGBA colour; the shell only ever asks for black.
struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
    static constexpr Color blackColor() { return Color { 0, 0, 0, 1 }; }
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace base
