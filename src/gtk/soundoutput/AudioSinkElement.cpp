/*
 * Defines a GstBin subclass whose pad, property, state, query and message entry points hand over
 * to the one SinkSwitch that each instance owns. Buffers, events and queries arriving at the ghost
 * pad go straight to that object, while element-level calls go on to GstBin where its own handling
 * is still needed. Settings are kept once per process behind a mutex and read when an element is
 * initialised, so they have to be set before the element is made.
 */
#include "gtk/soundoutput/AudioSinkElement.h"

#include "gtk/soundoutput/SinkSwitch.h"

#include <mutex>

GST_DEBUG_CATEGORY(brindlewick_audio_sink_debug);
#define GST_CAT_DEFAULT brindlewick_audio_sink_debug

namespace gtk::soundoutput {

namespace {

std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}

// Gives out an unguarded reference, so callers hold settingsLock() for as long as they use it.
SoundOutputSettings& sharedSettings()
{
    static SoundOutputSettings settings;
    return settings;
}

SoundOutputSettings currentSettings()
{
    std::lock_guard lock(settingsLock());
    // The returned copy is made before the guard lets go of the lock, so the caller reads it
    // without locking.
    return sharedSettings();
}

} // namespace

void setAudioSinkSettings(const SoundOutputSettings& settings)
{
    std::lock_guard lock(settingsLock());
    sharedSettings() = settings;
}

} // namespace gtk::soundoutput

using gtk::soundoutput::SinkSwitch;

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(BrindlewickAudioSink, brindlewick_audio_sink, BRINDLEWICK, AUDIO_SINK, GstBin)

struct _BrindlewickAudioSink {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent.
    GstBin parent;
    // Owned, but a raw pointer: GObject allocates the instance and runs no C++ constructors or
    // destructors on it, so init creates this and finalize() deletes it.
    SinkSwitch* output;
};

G_END_DECLS

G_DEFINE_TYPE(BrindlewickAudioSink, brindlewick_audio_sink, GST_TYPE_BIN)

namespace {

// Ids start at 1 because GObject reserves 0.
enum Property : guint {
    PropertyClientName = 1,
    PropertyStreamProperties,
    PropertySync,
    PropertyTsOffset,
};

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

// Valid only from the end of the instance's init until finalize().
SinkSwitch& outputOf(gpointer object)
{
    return *BRINDLEWICK_AUDIO_SINK(object)->output;
}

// The buffer's reference comes with the call and passes on to SinkSwitch; the same holds for the
// list and the event below, whereas a query stays the caller's.
GstFlowReturn padChain(GstPad* pad, GstObject* parent, GstBuffer* buffer)
{
    return outputOf(parent).chain(pad, parent, buffer);
}

GstFlowReturn padChainList(GstPad* pad, GstObject* parent, GstBufferList* list)
{
    return outputOf(parent).chainList(pad, parent, list);
}

gboolean padEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    return outputOf(parent).event(pad, parent, event);
}

gboolean padQuery(GstPad* pad, GstObject* parent, GstQuery* query)
{
    return outputOf(parent).query(pad, parent, query);
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* property)
{
    SinkSwitch& output = outputOf(object);
    switch (id) {
    case PropertyClientName:
        output.setClientName(g_value_get_string(value));
        break;
    case PropertyStreamProperties:
        // The structure is only lent by the GValue for this call, and may be null.
        output.setStreamProperties(static_cast<const GstStructure*>(g_value_get_boxed(value)));
        break;
    case PropertySync:
        output.setSync(g_value_get_boolean(value));
        break;
    case PropertyTsOffset:
        output.setTsOffset(g_value_get_int64(value));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
        break;
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* property)
{
    SinkSwitch& output = outputOf(object);
    switch (id) {
    case PropertyClientName:
        g_value_set_string(value, output.clientName().c_str());
        break;
    case PropertyStreamProperties:
        // The GValue takes ownership and frees the structure later, so streamProperties() has to
        // return one that the caller owns.
        g_value_take_boxed(value, output.streamProperties());
        break;
    case PropertySync:
        g_value_set_boolean(value, output.sync());
        break;
    case PropertyTsOffset:
        g_value_set_int64(value, output.tsOffset());
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
        break;
    }
}

void finalize(GObject* object)
{
    delete BRINDLEWICK_AUDIO_SINK(object)->output;
    // Chaining up comes last, since the parent classes tear down the rest of the instance.
    G_OBJECT_CLASS(brindlewick_audio_sink_parent_class)->finalize(object);
}

// SinkSwitch receives GstBin's own state change as a callable, so it decides what happens before
// and after the children move. The callable captures locals by reference and must not outlive this
// call.
GstStateChangeReturn changeState(GstElement* element, GstStateChange transition)
{
    return outputOf(element).changeState(transition, [&] {
        return GST_ELEMENT_CLASS(brindlewick_audio_sink_parent_class)->change_state(element, transition);
    });
}

gboolean query(GstElement* element, GstQuery* query)
{
    // Answered here because GstBin would otherwise work out the latency from the sinks inside.
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY)
        return outputOf(element).answerLatency(query);
    return GST_ELEMENT_CLASS(brindlewick_audio_sink_parent_class)->query(element, query);
}

gboolean sendEvent(GstElement* element, GstEvent* event)
{
    if (GST_EVENT_TYPE(event) == GST_EVENT_LATENCY)
        outputOf(element).noteLatency(event);
    return GST_ELEMENT_CLASS(brindlewick_audio_sink_parent_class)->send_event(element, event);
}

// The bin is never the pipeline's clock, whatever the sink inside offers.
GstClock* provideClock(GstElement*)
{
    return nullptr;
}

// This function owns the message: GstBin takes it over when it passes, and a message held back is
// released here and goes no further up.
void handleMessage(GstBin* bin, GstMessage* message)
{
    if (outputOf(bin).passesMessage(message))
        GST_BIN_CLASS(brindlewick_audio_sink_parent_class)->handle_message(bin, message);
    else
        gst_message_unref(message);
}

} // namespace

static void brindlewick_audio_sink_class_init(BrindlewickAudioSinkClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;

    // Without G_PARAM_CONSTRUCT, GObject never applies the defaults below to a new instance, so
    // SinkSwitch must itself start with sync on and an offset of 0 to agree with them.
    auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(objectClass, PropertyClientName,
        g_param_spec_string("client-name", "Client name", "The client name on the sound server (the application's name when unset)", nullptr, flags));
    g_object_class_install_property(objectClass, PropertyStreamProperties,
        g_param_spec_boxed("stream-properties", "Stream properties", "The stream's properties on the sound server", GST_TYPE_STRUCTURE, flags));
    g_object_class_install_property(objectClass, PropertySync,
        g_param_spec_boolean("sync", "Sync", "Play by the clock", TRUE, flags));
    g_object_class_install_property(objectClass, PropertyTsOffset,
        g_param_spec_int64("ts-offset", "Timestamp offset", "Added to the time at which each buffer plays, in nanoseconds", G_MININT64, G_MAXINT64, 0, flags));

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_set_static_metadata(elementClass, "Brindlewick audio sink", "Sink/Audio",
        "Plays through the sound server with a short buffer, and on silently while there is none", "Brindlewick");
    elementClass->change_state = changeState;
    elementClass->query = query;
    elementClass->send_event = sendEvent;
    elementClass->provide_clock = provideClock;

    GST_BIN_CLASS(klass)->handle_message = handleMessage;
}

static void brindlewick_audio_sink_init(BrindlewickAudioSink* self)
{
    GstElement* element = GST_ELEMENT(self);
    GstPad* pad = gst_ghost_pad_new_no_target_from_template("sink", gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(element), "sink"));
    // These replace the ghost pad's default forwarding, so traffic reaches SinkSwitch even while
    // the pad has no target.
    gst_pad_set_chain_function(pad, padChain);
    gst_pad_set_chain_list_function(pad, padChainList);
    gst_pad_set_event_function(pad, padEvent);
    gst_pad_set_query_function(pad, padQuery);
    gst_element_add_pad(element, pad);

    // A sink that needs the clock, whatever it holds; the flags of the sink
    // inside are not the bin's.
    gst_bin_set_suppressed_flags(GST_BIN(self),
        static_cast<GstElementFlags>(GST_ELEMENT_FLAG_SINK | GST_ELEMENT_FLAG_SOURCE | GST_ELEMENT_FLAG_PROVIDE_CLOCK | GST_ELEMENT_FLAG_REQUIRE_CLOCK));
    // Suppression keeps GstBin from changing these flags as children come and go, so the two that
    // should hold are set by hand.
    GST_OBJECT_FLAG_SET(self, GST_ELEMENT_FLAG_SINK | GST_ELEMENT_FLAG_REQUIRE_CLOCK);

    // Comes last because SinkSwitch is given the bin with its pad already added; the bin owns that
    // pad.
    self->output = new SinkSwitch(GST_BIN(self), pad, gtk::soundoutput::currentSettings());
}

namespace gtk::soundoutput {

GType audioSinkType()
{
    // The static initialiser runs once even with concurrent callers, and sets up the debug
    // category before the type exists, so no element can log to it too early.
    static GType type = [] {
        GST_DEBUG_CATEGORY_INIT(brindlewick_audio_sink_debug, kSoundOutputElementName, 0, "Brindlewick's audio output");
        return brindlewick_audio_sink_get_type();
    }();
    return type;
}

} // namespace gtk::soundoutput
