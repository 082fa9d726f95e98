#pragma once

#include "base/Geometry.h"

namespace platform {

// A display the windows are shown on.
class Screen {
public:
    virtual ~Screen() = default;

    // The whole frame of the screen, in screen coordinates, including any
    // panel or dock areas.
    virtual base::Rect frame() const = 0;
};

// Where the main screen comes from.
class ScreenList {
public:
    virtual ~ScreenList() = default;

    // The screen that holds the window with keyboard focus (or, when no
    // window has focus, the primary one); null when there is no screen.
    // The result stays valid until the next call.
    virtual Screen* mainScreen() = 0;
};

} // namespace platform
