#include "gtk/soundoutput/SoundOutput.h"

#include "gtk/soundoutput/AudioSinkElement.h"

#include <gst/gst.h>

#include <mutex>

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
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        registered = gst_element_register(nullptr, kSoundOutputElementName, kRank, soundoutput::audioSinkType());
    });
    return registered;
}

} // namespace gtk
