/*
 * Turns a channel count and rate into caps the caller owns.
 */
#include "gtk/audio/GstRecordingFormat.h"

#include <gst/audio/audio.h>

namespace gtk {

GRef<GstCaps> recordingCaps(int channels, int rate)
{
    GstAudioInfo info;
    gst_audio_info_init(&info);
    // Little-endian on every host; two channels give 4-byte frames.
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, rate, channels, nullptr);
    return adopt(gst_audio_info_to_caps(&info));
}

} // namespace gtk
