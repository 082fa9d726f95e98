/*
 * Fills the sound output's settings with the application's identity and a log callback.
 */
#include "gtk/audio/SoundIdentity.h"

#include "gtk/program/ProgramIdentity.h"

namespace gtk {

SoundOutputSettings applicationSoundOutput(platform::Log& log)
{
    SoundOutputSettings settings;
    settings.applicationName = applicationName();
    settings.iconName = applicationID();
    // Captures a reference, so `log` is not copied.
    settings.log = [&log](const std::string& text) { log.log(text); };
    return settings;
}

} // namespace gtk
