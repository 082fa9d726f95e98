#pragma once

// How the application's sound streams are named on the sound server, so
// that mixers show its playback and its recording under the desktop entry's
// name and icon: application.name is the application's name
// (applicationName(), the desktop entry's Name), application.icon_name its
// id (applicationID(), the icon's name). And the settings of its own audio
// output (gtk/soundoutput), which carry the same names.

#include "gtk/soundoutput/SoundOutput.h"
#include "platform/Log.h"

namespace gtk {

// The application's audio output: its names, the default buffer, and `log`
// for the lines it writes when the sound server goes away and comes back
// (`log` must outlive the pipelines that play through it).
SoundOutputSettings applicationSoundOutput(platform::Log& log);

} // namespace gtk
