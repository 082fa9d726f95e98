#pragma once

// The GObject side of the sound output element: a GstBin subclass,
// BrindlewickAudioSink, of klass "Sink/Audio", with one ghost sink pad and
// the properties that autoaudiosink, playbin and WebKit set on an audio
// sink: client-name, stream-properties, sync and ts-offset. What it does is
// SinkSwitch's.

#include "gtk/soundoutput/SoundOutput.h"

#include <gst/gst.h>

namespace gtk::soundoutput {

// The element's type, registered with GLib on the first call.
GType audioSinkType();

// The settings that elements made from now on take.
void setAudioSinkSettings(const SoundOutputSettings& settings);

} // namespace gtk::soundoutput
