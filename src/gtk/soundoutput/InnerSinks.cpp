#include "gtk/soundoutput/InnerSinks.h"

#include <gst/base/gstbasesink.h>

namespace gtk::soundoutput {

namespace {

constexpr const char* kServerSinkFactory = "pulsesink";
constexpr const char* kSilentSinkFactory = "fakesink";

// Marks the sinks makeServerSink() made.
GQuark serverSinkQuark()
{
    static GQuark quark = g_quark_from_static_string("brindlewick-server-sink");
    return quark;
}

// How pulsesink follows the pipeline's clock, which is the system clock
// (see makeServerSink): "skew", which keeps the samples as they are and
// moves the stream only when it has drifted from the clock by more than
// half of pulsesink's drift tolerance (20 ms). A sound server whose clock
// keeps to the system clock (as the test servers' null sinks do) is never
// corrected. A sound card's clock drifts from it by some tens of parts per
// million, so there the stream skips or repeats 20 ms every several minutes
// (at 50 ppm every 400 s). "resample" avoids those steps by placing each
// buffer's samples by the clock, but its estimate of the rate wanders: a
// steady tone came out up to 0.5 % off pitch with short gaps, and after the
// server stalled a new stream (PulseAudio's null sink starts one only at its
// next block) it played some 40 % fast to catch up. "none" never corrects,
// and the stream drifts until pulsesink resynchronises it with a jump.
constexpr const char* kSlaveMethod = "skew";

} // namespace

ObjectRef<GstElement> makeServerSink(const SinkConfiguration& configuration)
{
    ObjectRef<GstElement> sink = ObjectRef<GstElement>::adopt(gst_element_factory_make(kServerSinkFactory, nullptr));
    if (!sink)
        return sink;
    // The pipeline's clock must not go away with the server, so the server
    // sink is never the pipeline's clock: the pipeline runs on the system
    // clock, and pulsesink is slaved to it.
    g_object_set(sink.get(),
        "provide-clock", FALSE,
        "buffer-time", configuration.bufferTimeMicroseconds,
        "latency-time", configuration.latencyTimeMicroseconds,
        "sync", configuration.sync ? TRUE : FALSE,
        "ts-offset", configuration.tsOffset,
        "client-name", configuration.clientName.c_str(),
        "stream-properties", configuration.streamProperties.get(),
        nullptr);
    gst_util_set_object_arg(G_OBJECT(sink.get()), "slave-method", kSlaveMethod);
    g_object_set_qdata(G_OBJECT(sink.get()), serverSinkQuark(), GINT_TO_POINTER(1));
    return sink;
}

bool isServerSink(GstElement* element)
{
    return element && g_object_get_qdata(G_OBJECT(element), serverSinkQuark());
}

ObjectRef<GstElement> makeSilentSink(const SinkConfiguration& configuration)
{
    ObjectRef<GstElement> sink = ObjectRef<GstElement>::adopt(gst_element_factory_make(kSilentSinkFactory, nullptr));
    if (!sink)
        return sink;
    g_object_set(sink.get(),
        "sync", configuration.sync ? TRUE : FALSE,
        "ts-offset", configuration.tsOffset,
        "enable-last-sample", FALSE,
        nullptr);
    return sink;
}

void flushSink(GstElement* sink)
{
    g_object_set(sink, "async", FALSE, nullptr);
    gst_pad_send_event(GST_BASE_SINK_PAD(sink), gst_event_new_flush_start());
}

GstCaps* serverCaps()
{
    static GstCaps* caps = [] {
        GstCaps* raw = gst_caps_new_empty();
        if (GstElementFactory* factory = gst_element_factory_find(kServerSinkFactory)) {
            for (const GList* item = gst_element_factory_get_static_pad_templates(factory); item; item = item->next) {
                auto* pad = static_cast<GstStaticPadTemplate*>(item->data);
                if (pad->direction != GST_PAD_SINK)
                    continue;
                GstCaps* all = gst_static_pad_template_get_caps(pad);
                for (guint index = 0; index < gst_caps_get_size(all); ++index) {
                    if (gst_structure_has_name(gst_caps_get_structure(all, index), "audio/x-raw"))
                        gst_caps_append_structure(raw, gst_structure_copy(gst_caps_get_structure(all, index)));
                }
                gst_caps_unref(all);
            }
            gst_object_unref(factory);
        }
        if (gst_caps_is_empty(raw)) {
            gst_caps_unref(raw);
            raw = gst_caps_new_empty_simple("audio/x-raw");
        }
        GST_MINI_OBJECT_FLAG_SET(raw, GST_MINI_OBJECT_FLAG_MAY_BE_LEAKED);
        return raw;
    }();
    return gst_caps_ref(caps);
}

} // namespace gtk::soundoutput
