#pragma once

// Pieces of the recorder's log lines.

#include <gst/gst.h>

#include <string>

namespace gtk {

// A message of GStreamer's, without its full stop, to go inside one of ours.
std::string clause(std::string text);

// A time as whole milliseconds, "2000 ms".
std::string millisecondsText(GstClockTime time);

} // namespace gtk
