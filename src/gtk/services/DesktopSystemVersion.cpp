#include "gtk/services/DesktopSystemVersion.h"

#include "gtk/window/GtkScreens.h"

#include <gtk/gtk.h>

namespace gtk {

namespace {

// The versions whose presentation the controller picks by: from the minor
// version with native full screen on, it uses the window manager's.
constexpr std::int32_t kMajorVersion = 10;
constexpr std::int32_t kMinorVersionWithNativeFullScreen = 8;
constexpr std::int32_t kMinorVersionWithoutNativeFullScreen = 7;

} // namespace

std::int32_t DesktopSystemVersion::gestalt(std::uint32_t selector, std::int32_t* response)
{
    if (!response)
        return NoResponse;
    if (selector == platform::gestaltSystemVersionMajor) {
        *response = kMajorVersion;
        return Answered;
    }
    if (selector == platform::gestaltSystemVersionMinor) {
        GdkScreen* screen = gdk_screen_get_default();
        *response = desktopOffersNativeFullScreen(screen) ? kMinorVersionWithNativeFullScreen : kMinorVersionWithoutNativeFullScreen;
        return Answered;
    }
    return UnknownSelector;
}

} // namespace gtk
