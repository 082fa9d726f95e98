#pragma once

// The application's own audio output: a GStreamer element,
// "brindlewickaudiosink", that plays through the sound server (PulseAudio,
// or PipeWire through pipewire-pulse) with a short buffer, under the
// application's name and icon, and that outlives the server: while there is
// none it consumes its buffers silently at the pace of the pipeline's clock
// and looks for the server again every half second, and once one answers it
// plays through it from then on. The pipeline never sees the server come
// and go: no error, no clock lost, the same latency.
//
// Registered at a rank above pulsesink's, it is what autoaudiosink picks,
// and so what playbin and WebKit's Web Audio output play through. This
// layer uses GStreamer and GLib only (no GTK), so that a WebKit web-process
// extension can register it in WebKit's web process as well.

#include <cstdint>
#include <functional>
#include <string>

namespace gtk {

// The factory name of the element.
inline constexpr const char* kSoundOutputElementName = "brindlewickaudiosink";

struct SoundOutputSettings {
    // The client name on the sound server (its streams' application.name)
    // when the element's own client-name property is not set.
    std::string applicationName;
    // Added to the streams' properties as application.icon_name, unless the
    // element's stream-properties hold one already. Nothing when empty.
    std::string iconName;
    // The sound server's buffer and the size of each write, in
    // microseconds (pulsesink's buffer-time and latency-time). The buffer
    // is the latency that the element reports, with or without a server.
    std::int64_t bufferTimeMicroseconds = 40000;
    std::int64_t latencyTimeMicroseconds = 10000;
    // Receives one line when the output is lost and one when it is back.
    // It is called on GStreamer's threads, so it must be thread-safe.
    std::function<void(const std::string&)> log;
};

// Registers the element with the process's GStreamer registry (initialising
// GStreamer first when nobody has), at rank GST_RANK_PRIMARY + 20, once per
// process. Elements made afterwards take `settings`; a later call only
// replaces the settings for the elements made after it. Returns false when
// GStreamer cannot be initialised or the element cannot be registered.
bool registerSoundOutput(const SoundOutputSettings& settings);

} // namespace gtk
