#pragma once

// Small helpers shared by the GStreamer recorder and sound.

#include "gtk/support/GRef.h"
#include "platform/AudioRecorder.h"

#include <gst/gst.h>

#include <functional>
#include <optional>
#include <string>

namespace gtk {

// Test and diagnostic hooks, not user settings. Each holds a gst-launch style
// description that stands in for a device:
// BRINDLEWICK_AUDIO_SOURCE replaces the microphone, for example
// "audiotestsrc wave=sine freq=440" (sources in it are made live, so that
// they run in real time as a microphone does); BRINDLEWICK_AUDIO_SINK
// replaces the loudspeaker, for example "fakesink sync=true", so that
// playback runs at its real pace without a sound server.
inline constexpr const char* kAudioSourceVariable = "BRINDLEWICK_AUDIO_SOURCE";
inline constexpr const char* kAudioSinkVariable = "BRINDLEWICK_AUDIO_SINK";

// The description in the environment variable `name`, or nothing when it is
// unset or empty.
std::optional<std::string> descriptionFromEnvironment(const char* name);

// Initialises GStreamer once for the process. On failure returns false and
// stores why in `*why`.
bool ensureGStreamer(std::string* why);

// Takes the floating reference of an element just made as a reference of
// our own; null stays null.
GRef<GstElement> adoptFloating(GstElement* element);

// A bin made from a gst-launch style description, with its one unlinked pad
// exposed as a ghost pad; nothing on failure, with the parser's error.
GRef<GstElement> elementFromDescription(const std::string& description, GError** error);

// Calls `visit` for `element` and, when it is a bin, for every element
// inside it, however deep.
void forEachElement(GstElement* element, const std::function<void(GstElement*)>& visit);

// Every source element inside `element` (itself included) that has an
// "is-live" property is switched to live operation.
void makeSourcesLive(GstElement* element);

// The file: URI of a local path; nothing when it cannot be made.
std::optional<std::string> uriForPath(const std::string& path);

// Whether the file at `uri` decodes as audio of some length.
bool holdsPlayableAudio(const std::string& uri);

// An error for the log from a GStreamer error, its text preceded by `what`.
base::Error errorFromGError(const GError* error, const std::string& what);

// The text of an error or warning message; when `error` is given it
// receives the message's GError as well (for a g_autoptr of the caller's).
std::string messageText(GstMessage* message, GError** error = nullptr);

} // namespace gtk
