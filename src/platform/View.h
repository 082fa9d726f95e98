#pragma once

#include "base/Geometry.h"

namespace platform {

// A rectangular area inside a window. Frames are in the parent view's
// coordinates, bounds in the view's own (origin 0, 0 for every view here).
class View {
public:
    virtual ~View() = default;

    // The view's own coordinate rectangle: origin (0, 0) and its current size.
    virtual base::Rect bounds() const = 0;

    // The view's place and size inside its parent.
    virtual base::Rect frame() const = 0;

    // Moves and sizes the view inside its parent; takes effect at once, so a
    // following bounds() reports the new size.
    virtual void setFrame(const base::Rect& frame) = 0;

    // Places `child` inside this view, on top of the views already there. The
    // parent refers to the child without owning it; the caller keeps it alive.
    virtual void addSubview(View& child) = 0;
};

} // namespace platform
