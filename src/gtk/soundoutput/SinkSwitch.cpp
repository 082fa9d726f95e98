#include "gtk/soundoutput/SinkSwitch.h"

#include "gtk/soundoutput/StreamIdentity.h"

#include <gst/audio/gstaudiobasesink.h>

#include <chrono>

GST_DEBUG_CATEGORY_EXTERN(brindlewick_audio_sink_debug);
#define GST_CAT_DEFAULT brindlewick_audio_sink_debug

namespace gtk::soundoutput {

namespace {

// How often the helper thread looks for the server while there is none.
constexpr std::chrono::milliseconds kReconnectInterval { 500 };

// A flow return that means the sink cannot go on (not flushing, not EOS).
bool isFailure(GstFlowReturn flow)
{
    return flow == GST_FLOW_ERROR || flow == GST_FLOW_NOT_NEGOTIATED || flow == GST_FLOW_NOT_SUPPORTED || flow <= GST_FLOW_CUSTOM_ERROR;
}

std::string errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

} // namespace

SinkSwitch::SinkSwitch(GstBin* bin, GstPad* pad, SoundOutputSettings settings)
    : m_bin(bin)
    , m_pad(pad)
    , m_settings(std::move(settings))
    , m_reconnector([this] { return connect(); }, kReconnectInterval)
{
    // Until the bin goes to READY, the silent sink stands in, so that the
    // pad has a target and the bin a sink from the start.
    install(makeSilentSink(configuration()), Kind::Silent, Streaming::No);
}

SinkSwitch::~SinkSwitch()
{
    m_reconnector.stop();
}

void SinkSwitch::setClientName(const char* name)
{
    std::lock_guard lock(m_lock);
    if (name)
        m_clientName = name;
    else
        m_clientName.reset();
}

std::string SinkSwitch::clientName() const
{
    std::lock_guard lock(m_lock);
    return m_clientName.value_or(m_settings.applicationName);
}

void SinkSwitch::setStreamProperties(const GstStructure* properties)
{
    std::lock_guard lock(m_lock);
    m_streamProperties.reset(properties ? gst_structure_copy(properties) : nullptr);
}

GstStructure* SinkSwitch::streamProperties() const
{
    std::lock_guard lock(m_lock);
    return m_streamProperties ? gst_structure_copy(m_streamProperties.get()) : nullptr;
}

void SinkSwitch::setSync(bool sync)
{
    std::lock_guard lock(m_lock);
    m_sync = sync;
    g_object_set(m_current.get(), "sync", sync ? TRUE : FALSE, nullptr);
}

bool SinkSwitch::sync() const
{
    std::lock_guard lock(m_lock);
    return m_sync;
}

void SinkSwitch::setTsOffset(gint64 offset)
{
    std::lock_guard lock(m_lock);
    m_tsOffset = offset;
    g_object_set(m_current.get(), "ts-offset", offset, nullptr);
}

gint64 SinkSwitch::tsOffset() const
{
    std::lock_guard lock(m_lock);
    return m_tsOffset;
}

SinkConfiguration SinkSwitch::configuration() const
{
    std::lock_guard lock(m_lock);
    SinkConfiguration configuration;
    configuration.clientName = m_clientName.value_or(m_settings.applicationName);
    configuration.streamProperties.reset(streamPropertiesWithIcon(m_streamProperties.get(), m_settings.iconName));
    configuration.sync = m_sync;
    configuration.tsOffset = m_tsOffset;
    configuration.bufferTimeMicroseconds = m_settings.bufferTimeMicroseconds;
    configuration.latencyTimeMicroseconds = m_settings.latencyTimeMicroseconds;
    return configuration;
}

ObjectRef<GstElement> SinkSwitch::connect()
{
    ObjectRef<GstElement> sink = makeServerSink(configuration());
    if (!sink)
        return sink;
    // Without a parent, the sink's messages (its "Failed to connect" error
    // when no server answers) go nowhere.
    if (gst_element_set_state(sink.get(), GST_STATE_READY) != GST_STATE_CHANGE_SUCCESS) {
        gst_element_set_state(sink.get(), GST_STATE_NULL);
        GST_LOG_OBJECT(m_bin, "no sound server");
        return {};
    }
    GST_INFO_OBJECT(m_bin, "connected to the sound server");
    return sink;
}

SinkSwitch::Kind SinkSwitch::currentKind() const
{
    std::lock_guard lock(m_lock);
    return m_kind;
}

bool SinkSwitch::install(ObjectRef<GstElement> sink, Kind kind, Streaming streaming)
{
    GstElement* element = sink.get();
    if (streaming == Streaming::Yes)
        g_object_set(element, "async", FALSE, nullptr);
    if (!gst_bin_add(m_bin, element)) {
        m_reconnector.dispose(std::move(sink));
        return false;
    }
    if (streaming == Streaming::Yes) {
        if (!gst_element_sync_state_with_parent(element)) {
            GST_WARNING_OBJECT(m_bin, "the new sink cannot follow the bin's state");
            gst_bin_remove(m_bin, element);
            m_reconnector.dispose(std::move(sink));
            return false;
        }
        // After the state change, which forgets the latency: the sink plays
        // each buffer at its running time plus the pipeline's latency, as
        // the sink before it did.
        GstClockTime latency;
        {
            std::lock_guard lock(m_lock);
            latency = m_latency;
        }
        if (GST_CLOCK_TIME_IS_VALID(latency))
            gst_element_send_event(element, gst_event_new_latency(latency));
        // From now on it behaves as a sink that was there from the start:
        // back in PAUSED it waits for a buffer before it is done.
        g_object_set(element, "async", TRUE, nullptr);
    }
    ObjectRef<GstPad> target = ObjectRef<GstPad>::adopt(gst_element_get_static_pad(element, "sink"));
    gst_ghost_pad_set_target(GST_GHOST_PAD(m_pad), target.get());

    ObjectRef<GstElement> previous;
    {
        std::lock_guard lock(m_lock);
        previous = std::move(m_current);
        m_current = std::move(sink);
        m_kind = kind;
        m_swallowStreamStart = streaming == Streaming::Yes;
        m_failure.reset();
        m_played.store(false, std::memory_order_release);
    }
    if (previous) {
        gst_bin_remove(m_bin, previous.get());
        m_reconnector.dispose(std::move(previous));
    }
    GST_INFO_OBJECT(m_bin, "playing through the %s", kind == Kind::Server ? "sound server" : "silent sink");
    return true;
}

void SinkSwitch::installSilent(Streaming streaming)
{
    install(makeSilentSink(configuration()), Kind::Silent, streaming);
    m_reconnector.want();
}

void SinkSwitch::settle(Streaming streaming)
{
    std::optional<std::string> failure;
    Kind kind;
    {
        std::lock_guard lock(m_lock);
        kind = m_kind;
        failure = m_failure;
    }
    if (kind == Kind::Server && failure) {
        lose(*failure);
        installSilent(streaming);
    } else if (kind == Kind::Silent && m_reconnector.hasConnected()) {
        if (ObjectRef<GstElement> sink = m_reconnector.take(); sink && !install(std::move(sink), Kind::Server, streaming))
            m_reconnector.want();
    }
}

void SinkSwitch::lose(const std::string& reason)
{
    bool wasPlaying;
    {
        std::lock_guard lock(m_lock);
        wasPlaying = m_output == Output::Playing;
        if (wasPlaying)
            m_output = Output::Lost;
    }
    GST_INFO_OBJECT(m_bin, "the sound server sink failed: %s", reason.c_str());
    if (wasPlaying && m_settings.log)
        m_settings.log("Sound output lost (" + reason + "): playing on silently until the sound server is back");
}

void SinkSwitch::notePlayed()
{
    if (m_played.exchange(true, std::memory_order_acq_rel))
        return;
    bool back;
    {
        std::lock_guard lock(m_lock);
        back = m_output == Output::Lost;
        m_output = Output::Playing;
    }
    if (back && m_settings.log)
        m_settings.log("Sound output is back");
}

GstStateChangeReturn SinkSwitch::changeState(GstStateChange transition, const std::function<GstStateChangeReturn()>& chainUp)
{
    switch (transition) {
    case GST_STATE_CHANGE_NULL_TO_READY:
        if (ObjectRef<GstElement> sink = connect(); !sink || !install(std::move(sink), Kind::Server, Streaming::No))
            installSilent(Streaming::No);
        m_reconnector.start();
        break;
    case GST_STATE_CHANGE_READY_TO_PAUSED:
        // Nothing streams yet: a sink that connected meanwhile goes in, a
        // failed one goes out.
        settle(Streaming::No);
        break;
    case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
        checkServerBeforePlaying();
        break;
    default:
        break;
    }

    GstStateChangeReturn result = chainUp();

    if (result == GST_STATE_CHANGE_FAILURE && currentKind() == Kind::Server
        && (transition == GST_STATE_CHANGE_NULL_TO_READY || transition == GST_STATE_CHANGE_READY_TO_PAUSED)) {
        // The server went away between the connection and this state
        // change; the bin's pads are not active yet, so the silent sink can
        // take over here.
        lose("the sound server sink cannot start");
        installSilent(Streaming::No);
        result = chainUp();
    }

    if (transition == GST_STATE_CHANGE_READY_TO_NULL)
        m_reconnector.stop();
    return result;
}

void SinkSwitch::checkServerBeforePlaying()
{
    ObjectRef<GstElement> sink;
    {
        std::lock_guard lock(m_lock);
        if (m_kind != Kind::Server)
            return;
        sink = ObjectRef<GstElement>::share(m_current.get());
    }
    // pulsesink that follows another clock than its own starts its stream
    // on the first buffer in PLAYING while it holds its own lock; when the
    // server has died meanwhile, the error it posts there waits for that
    // lock for ever (GStreamer 1.22). So before PLAYING, a sink that has a
    // stream is asked for the time, which makes it post its error (caught
    // in passesMessage) if the server is gone; and a sink that has failed is
    // flushed here, so that the streaming thread, which may wait in it with
    // the preroll buffer, leaves it without starting it and the buffer goes
    // to the silent sink. (A server that dies between this and the first
    // buffer is not caught here.)
    if (GstClock* clock = GST_AUDIO_BASE_SINK(sink.get())->provided_clock)
        gst_clock_get_time(clock);
    bool failed;
    {
        std::lock_guard lock(m_lock);
        failed = m_failure.has_value() && m_current.get() == sink.get();
    }
    if (failed)
        flushSink(sink.get());
}

bool SinkSwitch::passesMessage(GstMessage* message)
{
    GstObject* source = GST_MESSAGE_SRC(message);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_CLOCK_PROVIDE:
    case GST_MESSAGE_CLOCK_LOST:
        // The bin provides no clock: the pipeline keeps its own.
        return false;
    case GST_MESSAGE_LATENCY:
        // The bin's latency does not depend on the sink inside.
        return false;
    case GST_MESSAGE_ERROR: {
        if (!GST_IS_ELEMENT(source) || !isServerSink(GST_ELEMENT(source)))
            return true;
        std::string text = errorText(message);
        GST_INFO_OBJECT(m_bin, "swallowed the server sink's error: %s", text.c_str());
        ObjectRef<GstElement> failed;
        {
            std::lock_guard lock(m_lock);
            if (GST_ELEMENT(source) == m_current.get() && !m_failure) {
                m_failure = text;
                failed = ObjectRef<GstElement>::share(m_current.get());
            }
        }
        // This may be the streaming thread inside the sink, which then
        // waits there for the pipeline to stop: the helper thread flushes
        // the sink, so that the buffer comes back here and goes to the
        // silent sink.
        if (failed)
            m_reconnector.unblock(std::move(failed));
        return false;
    }
    case GST_MESSAGE_STREAM_START: {
        // A sink put in while streaming gets the stream's start again; the
        // pipeline has seen it already.
        std::lock_guard lock(m_lock);
        if (source == GST_OBJECT(m_current.get()) && m_swallowStreamStart) {
            m_swallowStreamStart = false;
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}

bool SinkSwitch::answerLatency(GstQuery* query)
{
    bool sync;
    {
        std::lock_guard lock(m_lock);
        sync = m_sync;
    }
    // As a synchronised audio sink answers: live when it syncs, and when
    // upstream is live too, its own buffer on top of upstream's latency.
    gboolean upstreamLive = FALSE;
    GstClockTime minimum = 0;
    GstClockTime maximum = GST_CLOCK_TIME_NONE;
    if (sync) {
        GstQuery* upstream = gst_query_new_latency();
        bool answered = gst_pad_peer_query(m_pad, upstream);
        if (answered)
            gst_query_parse_latency(upstream, &upstreamLive, &minimum, &maximum);
        gst_query_unref(upstream);
        if (!answered)
            return false;
    }
    if (sync && upstreamLive) {
        GstClockTime buffer = static_cast<GstClockTime>(m_settings.bufferTimeMicroseconds) * GST_USECOND;
        minimum += buffer;
        if (GST_CLOCK_TIME_IS_VALID(maximum))
            maximum += buffer;
    } else {
        minimum = 0;
        maximum = GST_CLOCK_TIME_NONE;
    }
    gst_query_set_latency(query, sync, minimum, maximum);
    return true;
}

void SinkSwitch::noteLatency(GstEvent* event)
{
    GstClockTime latency;
    gst_event_parse_latency(event, &latency);
    std::lock_guard lock(m_lock);
    m_latency = latency;
}

GstFlowReturn SinkSwitch::chain(GstPad* pad, GstObject* parent, GstBuffer* buffer)
{
    settle(Streaming::Yes);
    bool server = currentKind() == Kind::Server;
    // Kept for the silent sink in case the server sink fails with it.
    GstBuffer* kept = server ? gst_buffer_ref(buffer) : nullptr;
    GstFlowReturn flow = gst_proxy_pad_chain_default(pad, parent, buffer);
    if (!server)
        return flow;
    if (flow == GST_FLOW_OK) {
        gst_buffer_unref(kept);
        notePlayed();
        return flow;
    }
    std::optional<std::string> failure;
    {
        std::lock_guard lock(m_lock);
        failure = m_failure;
    }
    // A failed sink that was flushed to wake the streaming thread answers
    // FLUSHING; a flush of the pipeline's own leaves the pad flushing.
    bool failed = isFailure(flow) || (flow == GST_FLOW_FLUSHING && failure && !GST_PAD_IS_FLUSHING(pad));
    if (!failed) {
        gst_buffer_unref(kept);
        return flow;
    }
    lose(failure.value_or(gst_flow_get_name(flow)));
    installSilent(Streaming::Yes);
    return gst_proxy_pad_chain_default(pad, parent, kept);
}

GstFlowReturn SinkSwitch::chainList(GstPad* pad, GstObject* parent, GstBufferList* list)
{
    GstFlowReturn flow = GST_FLOW_OK;
    for (guint index = 0; index < gst_buffer_list_length(list) && flow == GST_FLOW_OK; ++index)
        flow = chain(pad, parent, gst_buffer_ref(gst_buffer_list_get(list, index)));
    gst_buffer_list_unref(list);
    return flow;
}

gboolean SinkSwitch::event(GstPad* pad, GstObject* parent, GstEvent* event)
{
    if (!GST_EVENT_IS_SERIALIZED(event))
        return gst_pad_event_default(pad, parent, event);
    settle(Streaming::Yes);
    bool server = currentKind() == Kind::Server;
    GstEvent* kept = server ? gst_event_ref(event) : nullptr;
    gboolean handled = gst_pad_event_default(pad, parent, event);
    if (!server)
        return handled;
    std::optional<std::string> failure;
    {
        std::lock_guard lock(m_lock);
        failure = m_failure;
    }
    if (handled || !failure) {
        gst_event_unref(kept);
        return handled;
    }
    // The server sink refused it because it failed: the silent sink takes it.
    lose(*failure);
    installSilent(Streaming::Yes);
    return gst_pad_event_default(pad, parent, kept);
}

gboolean SinkSwitch::query(GstPad* pad, GstObject* parent, GstQuery* query)
{
    if (currentKind() == Kind::Silent) {
        switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_CAPS: {
            GstCaps* filter = nullptr;
            gst_query_parse_caps(query, &filter);
            GstCaps* caps = serverCaps();
            if (filter) {
                GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
                gst_caps_unref(caps);
                caps = both;
            }
            gst_query_set_caps_result(query, caps);
            gst_caps_unref(caps);
            return TRUE;
        }
        case GST_QUERY_ACCEPT_CAPS: {
            GstCaps* offered = nullptr;
            gst_query_parse_accept_caps(query, &offered);
            GstCaps* caps = serverCaps();
            gst_query_set_accept_caps_result(query, gst_caps_is_subset(offered, caps));
            gst_caps_unref(caps);
            return TRUE;
        }
        default:
            break;
        }
    }
    return gst_pad_query_default(pad, parent, query);
}

} // namespace gtk::soundoutput
