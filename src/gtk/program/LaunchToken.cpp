#include "gtk/program/LaunchToken.h"

#include "gtk/window/GtkScreens.h"

#include <glib.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace gtk {

namespace {

constexpr const char* kActivationTokenVariable = "XDG_ACTIVATION_TOKEN";
constexpr const char* kStartupIDVariable = "DESKTOP_STARTUP_ID";
// Tokens are short (an id and a time). A longer one is not a token, and
// would not fit into one Wayland request.
constexpr std::size_t kLongestToken = 1024;

std::optional<std::string> tokenFromEnvironment(const char* name)
{
    const char* value = g_getenv(name);
    // A token goes on to the running instance as a D-Bus string, which
    // must be UTF-8.
    if (!value || !*value || std::char_traits<char>::length(value) > kLongestToken || !g_utf8_validate(value, -1, nullptr))
        return std::nullopt;
    return std::string(value);
}

} // namespace

LaunchTokens takeLaunchTokens()
{
    LaunchTokens tokens { tokenFromEnvironment(kActivationTokenVariable), tokenFromEnvironment(kStartupIDVariable) };
    g_unsetenv(kActivationTokenVariable);
    return tokens;
}

std::optional<std::string> launchTokenFor(const LaunchTokens& tokens, GdkDisplay* display)
{
    if (isWaylandDisplay(display))
        return tokens.activationToken ? tokens.activationToken : tokens.startupID;
    return tokens.startupID ? tokens.startupID : tokens.activationToken;
}

void useLaunchTokenForFirstWindow(GdkDisplay* display, const std::optional<std::string>& token)
{
#ifdef GDK_WINDOWING_WAYLAND
    // GDK uses the display's startup id for the first window it maps (and
    // forgets it then).
    if (token && isWaylandDisplay(display))
        gdk_wayland_display_set_startup_notification_id(display, token->c_str());
#else
    (void)display;
    (void)token;
#endif
}

} // namespace gtk
