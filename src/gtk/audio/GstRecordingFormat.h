#pragma once

// The raw format that the recorder asks of the microphone and encodes.

#include "gtk/support/GRef.h"

#include <gst/gst.h>

namespace gtk {

// 16-bit samples, interleaved, in the channel layout GStreamer gives that
// number of channels.
GRef<GstCaps> recordingCaps(int channels, int rate);

} // namespace gtk
