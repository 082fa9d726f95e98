#pragma once

// The movie views' side of the web-process extension (see
// gtk/webprocess/ExtensionProtocol.h): WebKit loads it from the bundle into
// every web process of the context, with the application's name and icon,
// and the lines it sends go into the application's log.

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <webkit2/webkit2.h>

namespace gtk {

// Call before the context's first web process starts. A bundle without the
// extension plays its sound through GStreamer's default sink.
void loadWebProcessExtension(WebKitWebContext* context, const platform::Bundle& bundle, platform::Log& log);

} // namespace gtk
