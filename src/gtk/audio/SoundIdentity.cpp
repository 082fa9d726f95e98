#include "gtk/audio/SoundIdentity.h"

#include "gtk/program/ProgramIdentity.h"

namespace gtk {

const char* soundIconName()
{
    return applicationID();
}

SoundOutputSettings applicationSoundOutput(platform::Log& log)
{
    SoundOutputSettings settings;
    settings.applicationName = kSoundApplicationName;
    settings.iconName = soundIconName();
    settings.log = [&log](const std::string& text) { log.log(text); };
    return settings;
}

} // namespace gtk
