#pragma once

// The token a launcher (a desktop's menu, dock or file manager) hands the
// program it starts, so that the window the program shows, or the one a
// running instance brings to the front, may take the focus from the window
// the user clicked in: the xdg-activation token on Wayland
// (XDG_ACTIVATION_TOKEN), the startup notification id on X11
// (DESKTOP_STARTUP_ID, whose "_TIME" part is the time of the click).
// Launchers on Wayland often set both to the same token.

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace gtk {

struct LaunchTokens {
    std::optional<std::string> activationToken;
    std::optional<std::string> startupID;
};

// Reads both tokens from the environment and takes XDG_ACTIVATION_TOKEN out
// of it, so that what the program starts (its web process, the browser of
// a course page) does not inherit a token meant for this launch. GDK takes
// DESKTOP_STARTUP_ID out itself, once it has read it. Call first thing,
// before GTK is initialised.
LaunchTokens takeLaunchTokens();

// The token that counts on `display`: on Wayland the activation token, else
// the startup id; on X11 the other way round. None when the launcher gave
// neither.
std::optional<std::string> launchTokenFor(const LaunchTokens& tokens, GdkDisplay* display);

// Has the first window that `display` maps ask for the focus with `token`.
// GDK does so itself with DESKTOP_STARTUP_ID; on Wayland GTK 3 does not
// read XDG_ACTIVATION_TOKEN, so this hands it over. Nothing without a
// token, and nothing on X11.
void useLaunchTokenForFirstWindow(GdkDisplay* display, const std::optional<std::string>& token);

} // namespace gtk
