#include "gtk/soundoutput/SoundOutput.h"

#include "gtk/soundoutput/AudioSinkElement.h"

#include <gst/gst.h>

namespace gtk {

namespace {

// Above pulsesink's GST_RANK_PRIMARY + 10, so that autoaudiosink tries this
// element first.
constexpr guint kRank = GST_RANK_PRIMARY + 20;

} // namespace

bool registerSoundOutput(const SoundOutputSettings& settings)
{
    // A no-op where GStreamer is initialised already.
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    soundoutput::setAudioSinkSettings(settings);
    // Once per process. (A static rather than std::call_once, whose
    // thread-local state would make the program, this code being
    // position-independent, link the dynamic loader itself.)
    static const bool registered = gst_element_register(nullptr, kSoundOutputElementName, kRank, soundoutput::audioSinkType());
    return registered;
}

} // namespace gtk
