#pragma once

// The two sinks the sound output plays through: pulsesink, to the sound
// server, and a silent one that takes the buffers at the pace of the
// pipeline's clock while there is no server.

#include "gtk/soundoutput/ObjectRef.h"

#include <gst/gst.h>

#include <memory>
#include <string>

namespace gtk::soundoutput {

struct StructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
using StructurePointer = std::unique_ptr<GstStructure, StructureFree>;

// What both sinks are made with.
struct SinkConfiguration {
    std::string clientName;
    // The stream properties as the server gets them (the icon included).
    StructurePointer streamProperties;
    bool sync = true;
    gint64 tsOffset = 0;
    gint64 bufferTimeMicroseconds = 0;
    gint64 latencyTimeMicroseconds = 0;
};

// A pulsesink configured from `configuration`, in NULL; nothing when
// GStreamer has no pulsesink. It provides no clock (the pipeline keeps the
// system clock) and follows the pipeline's clock.
ObjectRef<GstElement> makeServerSink(const SinkConfiguration& configuration);

// Whether `element` is one that makeServerSink() made.
bool isServerSink(GstElement* element);

// A synchronised fakesink configured from `configuration`, in NULL.
ObjectRef<GstElement> makeSilentSink(const SinkConfiguration& configuration);

// Flushes a sink that is done with, which wakes a streaming thread that
// waits inside it, without the sink losing its state: a flushed sink that
// waits for a new preroll would take the pipeline back to PAUSED.
void flushSink(GstElement* sink);

// The raw audio that pulsesink takes (its pad template's audio/x-raw
// structures): what the silent sink says it takes, so that what is
// negotiated with it still suits a server that comes back. The caller owns
// the result.
GstCaps* serverCaps();

} // namespace gtk::soundoutput
