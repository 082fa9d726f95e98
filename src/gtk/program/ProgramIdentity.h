#pragma once

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <string>

namespace gtk {

// The application's id (BRINDLEWICK_APP_ID): the name of its desktop entry
// and of its icon in the icon theme.
const char* applicationID();

// The application's name as people see it (BRINDLEWICK_APP_NAME, the
// desktop entry's Name).
const char* applicationName();

// Makes the id the program's name and window class: on X11 both halves of
// the window's WM_CLASS, on Wayland the window's app id, which is how a
// desktop matches the window to the desktop entry (its StartupWMClass) and
// shows the entry's icon for it. GTK's own --name and --class win when the
// command line gives them. The application's name becomes GLib's
// application name, which WebKit hands to its web process: the sound
// server shows the course's sound under it. Call once the command line is parsed, before
// the display is opened; `invokedAs` is the program name GLib takes from
// argv[0] (its last component).
void adoptApplicationID(const std::string& invokedAs);

// Gives every window the application's icon: the icon theme's icon of the
// application's id when the theme has one (as when the program is
// installed), else the PNG sizes in the bundle's Contents/Resources/AppIcon.
// Says in the log when there is neither. Call once the display is open.
void setDefaultWindowIcon(const platform::Bundle& bundle, platform::Log& log);

} // namespace gtk
