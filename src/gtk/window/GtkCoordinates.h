#pragma once

// Conversions between the shell's screen coordinates (origin at the
// lower-left corner of the screen area, y upwards) and GDK's (origin at the
// top-left corner, y downwards), and between a window's frame and its
// content area. Pure arithmetic, no GTK: the GTK layer calls these, and unit
// tests check them on their own.

#include "base/Geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace gtk {

// A rectangle in GDK's global coordinates: (x, y) is its top-left corner.
struct TopLeftRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TopLeftRect&, const TopLeftRect&) = default;
};

// The vertical position of a rectangle of `height` whose edge is at `y` in
// one system, in the other system, on a screen area `screenHeight` high.
// The same formula converts both ways: y' = H - (y + height).
constexpr float flippedY(float y, float height, float screenHeight)
{
    return screenHeight - (y + height);
}

// A GDK rectangle as a rectangle in screen coordinates.
constexpr base::Rect rectFromTopLeft(const TopLeftRect& rect, float screenHeight)
{
    return base::makeRect(float(rect.x), flippedY(float(rect.y), float(rect.height), screenHeight), float(rect.width), float(rect.height));
}

// A rectangle in screen coordinates as a GDK rectangle, each value rounded to
// the nearest whole pixel (GDK positions and sizes are integers).
inline TopLeftRect topLeftFromRect(const base::Rect& rect, float screenHeight)
{
    // Round the edges rather than origin and size separately, so that the
    // rounded rectangle stays within half a pixel of the given one on every
    // side.
    long left = std::lround(rect.origin.x);
    long right = std::lround(rect.origin.x + rect.size.width);
    long top = std::lround(flippedY(rect.origin.y, rect.size.height, screenHeight));
    long bottom = std::lround(flippedY(rect.origin.y, 0.0f, screenHeight));
    return TopLeftRect { int(left), int(top), int(right - left), int(bottom - top) };
}

// The window manager's decorations around the content area, in pixels
// (_NET_FRAME_EXTENTS: left, right, top, bottom). All zero when no window
// manager decorates the window, or when it does not say.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// The frame whose content area is `contentRect`: the frame keeps the
// rectangle's origin (its lower-left corner) and adds the decorations to the
// size. Setting a window's frame to the result gives its content area the
// rectangle's size; the window as a whole keeps the rectangle's corner.
constexpr base::Rect frameRectForContentRect(const base::Rect& contentRect, const FrameExtents& extents)
{
    return base::makeRect(contentRect.origin.x, contentRect.origin.y,
        contentRect.size.width + float(extents.left + extents.right),
        contentRect.size.height + float(extents.top + extents.bottom));
}

// The frame, in GDK coordinates, around the content area `content` (also in
// GDK coordinates).
constexpr TopLeftRect frameAroundContent(const TopLeftRect& content, const FrameExtents& extents)
{
    return TopLeftRect { content.x - extents.left, content.y - extents.top,
        content.width + extents.left + extents.right, content.height + extents.top + extents.bottom };
}

// The content area, in GDK coordinates, inside the frame `frame`.
constexpr TopLeftRect contentInsideFrame(const TopLeftRect& frame, const FrameExtents& extents)
{
    return TopLeftRect { frame.x + extents.left, frame.y + extents.top,
        frame.width - extents.left - extents.right, frame.height - extents.top - extents.bottom };
}

// The width:height ratio of whole numbers, in lowest terms (1024:768 is
// 4:3).
struct AspectRatio {
    int width = 1;
    int height = 1;
};

inline AspectRatio lowestTerms(int width, int height)
{
    int a = std::max(width, 1);
    int b = std::max(height, 1);
    while (b) {
        int rest = a % b;
        a = b;
        b = rest;
    }
    return AspectRatio { std::max(width, 1) / a, std::max(height, 1) / a };
}

// The largest size of exactly `ratio` that is no wider than `spaceWidth` and
// no higher than `spaceHeight` (a whole multiple of the ratio's terms, so
// that no window manager rounds it away from the ratio); at least the
// ratio's terms themselves.
inline std::pair<int, int> largestContentOfRatio(int spaceWidth, int spaceHeight, AspectRatio ratio)
{
    int times = std::max(1, std::min(spaceWidth / ratio.width, spaceHeight / ratio.height));
    return { ratio.width * times, ratio.height * times };
}

// A frame, in GDK coordinates, moved and if need be made smaller so that it
// lies inside `area` (a monitor's work area): its content keeps its size
// where the frame fits; where it does not, the content takes the largest
// size of `ratio` (without one, the content's own) that fits with the
// decorations. Then the frame moves, as little as it can, until it is
// inside the area; where it already is, it stays.
inline TopLeftRect fitFrameInsideArea(const TopLeftRect& frame, const FrameExtents& extents, const TopLeftRect& area,
    std::optional<AspectRatio> ratio = std::nullopt)
{
    TopLeftRect content = contentInsideFrame(frame, extents);
    int spaceWidth = area.width - extents.left - extents.right;
    int spaceHeight = area.height - extents.top - extents.bottom;
    if (content.width > spaceWidth || content.height > spaceHeight) {
        AspectRatio contentRatio = ratio.value_or(lowestTerms(content.width, content.height));
        auto [width, height] = largestContentOfRatio(std::min(spaceWidth, content.width), std::min(spaceHeight, content.height), contentRatio);
        content.width = width;
        content.height = height;
    }
    TopLeftRect fitted = frameAroundContent(content, extents);
    fitted.x = std::clamp(fitted.x, area.x, std::max(area.x, area.x + area.width - fitted.width));
    fitted.y = std::clamp(fitted.y, area.y, std::max(area.y, area.y + area.height - fitted.height));
    return fitted;
}

} // namespace gtk
