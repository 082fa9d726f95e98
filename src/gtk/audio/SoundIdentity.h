#pragma once

// How the application's sound streams are named on the sound server, so
// that mixers show its playback and its recording under the desktop entry's
// name and icon; and the settings of its own audio output
// (gtk/soundoutput), which carry the same names.

#include "gtk/soundoutput/SoundOutput.h"
#include "platform/Log.h"

namespace gtk {

// The desktop entry's name: the streams' application.name.
inline constexpr const char* kSoundApplicationName = "Brindlewick";

// The icon's name (the application's id): the streams' application.icon_name.
const char* soundIconName();

// The application's audio output: its names, the default buffer, and `log`
// for the lines it writes when the sound server goes away and comes back
// (`log` must outlive the pipelines that play through it).
SoundOutputSettings applicationSoundOutput(platform::Log& log);

} // namespace gtk
