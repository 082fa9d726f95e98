#include "gtk/audio/GstMicrophone.h"

#include "gtk/audio/GstSupport.h"
#include "gtk/audio/RecorderErrors.h"
#include "gtk/program/ProgramIdentity.h"
#include "gtk/soundoutput/StreamIdentity.h"
#include "gtk/support/Guard.h"

#include <gst/audio/gstaudiobasesrc.h>

namespace gtk {

namespace {

// The name autoaudiosrc gives the silent test source it falls back to when no
// real audio source can be opened.
constexpr const char* kAutoSourceFallbackName = "fake-auto-audio-src";

constexpr const char* kCapsFilter = "capsfilter";
constexpr const char* kAppSink = "appsink";

// How often waitForSound() looks whether the first buffer has come.
constexpr GstClockTime kSoundPollInterval = 5 * GST_MSECOND;

// How much sound an audio source holds for us when we are slow to take it
// (on a busy machine), in microseconds. GStreamer's default of 200 ms is
// soon lost; the latency stays as short as before, since the source still
// sends every 10 ms.
constexpr gint64 kSourceBufferMicroseconds = 2 * G_USEC_PER_SEC;

// The microphone, or the source that the test hook describes.
GRef<GstElement> makeSource(const std::string& description, GError** error)
{
    if (description.empty())
        return adoptFloating(gst_element_factory_make("autoaudiosrc", "source"));
    GRef<GstElement> source = elementFromDescription(description, error);
    if (source)
        makeSourcesLive(source.get());
    return source;
}

GRef<GstElement> elementByName(GstElement* bin, const char* name)
{
    return adopt(gst_bin_get_by_name(GST_BIN(bin), name));
}

// An audio source gets the larger buffer, and a sound server's source
// (pulsesrc) the application's name and icon for its stream.
void prepareSource(GstElement* element)
{
    if (GST_IS_AUDIO_BASE_SRC(element))
        g_object_set(element, "buffer-time", kSourceBufferMicroseconds, nullptr);
    nameSoundStream(element, applicationName(), applicationID());
}

// Every audio source of the pipeline, also one that autoaudiosrc makes when
// it opens (still in NULL, before it connects), is prepared.
void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    guarded("microphone element added", [&] { prepareSource(element); });
}

} // namespace

GstMicrophone::GstMicrophone(std::string sourceDescription, GRef<GstCaps> caps, std::function<void(const std::string&)> onFailure)
    : m_sourceDescription(std::move(sourceDescription))
    , m_caps(std::move(caps))
    , m_onFailure(std::move(onFailure))
{
}

GstMicrophone::~GstMicrophone()
{
    close();
}

GRef<GstBus> GstMicrophone::bus() const
{
    return adopt(gst_element_get_bus(m_pipeline.get()));
}

std::optional<base::Error> GstMicrophone::open()
{
    if (m_pipeline)
        return std::nullopt;
    m_sounded = false;
    m_lastWarning.clear();

    g_autoptr(GError) parseError = nullptr;
    GRef<GstElement> source = makeSource(m_sourceDescription, &parseError);
    if (!source) {
        if (parseError)
            return errorFromGError(parseError, "The audio source \"" + m_sourceDescription + "\" cannot be made");
        return recorderError(RecorderErrorCode::GStreamerUnavailable, "The GStreamer element autoaudiosrc is missing");
    }

    GRef<GstElement> pipeline = adoptFloating(gst_pipeline_new("microphone"));
    g_signal_connect(pipeline.get(), "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
    forEachElement(source.get(), prepareSource);
    gst_bin_add(GST_BIN(pipeline.get()), source.get());
    GstElement* previous = source.get();
    for (const char* name : { "queue", "audioconvert", "audioresample", kCapsFilter, kAppSink }) {
        // Floating until the pipeline takes it.
        GstElement* element = gst_element_factory_make(name, name);
        if (!element)
            return recorderError(RecorderErrorCode::GStreamerUnavailable, std::string("The recording pipeline cannot be built: the GStreamer element ") + name + " is missing");
        gst_bin_add(GST_BIN(pipeline.get()), element);
        if (!gst_element_link(previous, element))
            return recorderError(RecorderErrorCode::GStreamerUnavailable, std::string("The recording pipeline cannot be built: the audio cannot be passed on to ") + name);
        previous = element;
    }
    g_object_set(elementByName(pipeline.get(), kCapsFilter).get(), "caps", m_caps.get(), nullptr);

    GRef<GstElement> sink = elementByName(pipeline.get(), kAppSink);
    g_object_set(sink.get(), "caps", m_caps.get(), nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);

    // The system clock rather than the sound server's: its time goes on
    // while the server sends nothing, so that a silence of the server is a
    // silence of the recording and not a recording that is too short.
    // Running time 0 is the moment the microphone opens.
    m_clock = adopt(gst_system_clock_obtain());
    gst_pipeline_use_clock(GST_PIPELINE(pipeline.get()), m_clock.get());
    gst_element_set_start_time(pipeline.get(), GST_CLOCK_TIME_NONE);
    m_baseTime = gst_clock_get_time(m_clock.get());
    gst_element_set_base_time(pipeline.get(), m_baseTime);

    m_pipeline = std::move(pipeline);
    gst_bus_add_watch(bus().get(), onBusMessage, this);
    GstStateChangeReturn paused = gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
    // A live source (a microphone) sends as it captures, and its buffers
    // are taken as they come; one that is not live is taken at the pace of
    // the clock, as a microphone would send.
    g_object_set(sink.get(), "sync", paused == GST_STATE_CHANGE_NO_PREROLL ? FALSE : TRUE, nullptr);
    if (paused == GST_STATE_CHANGE_FAILURE || gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::optional<base::Error> error;
        if (GRef<GstMessage> message = adopt(gst_bus_pop_filtered(bus().get(), GST_MESSAGE_ERROR))) {
            g_autoptr(GError) reason = nullptr;
            messageText(message.get(), &reason);
            error = errorFromGError(reason, "The microphone cannot be used");
        } else {
            error = recorderError(RecorderErrorCode::MicrophoneCannotBeOpened, "The microphone cannot be opened");
        }
        close();
        return error;
    }
    return std::nullopt;
}

std::optional<base::Error> GstMicrophone::waitForSound(GstClockTime timeout, Wait* outcome)
{
    *outcome = Wait::Silent;
    if (!m_pipeline)
        return recorderError(RecorderErrorCode::MicrophoneCannotBeOpened, "The microphone is not open");
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout / GST_USECOND);
    while (!m_sounded) {
        gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            return std::nullopt;
        GstClockTime wait = std::min(kSoundPollInterval, static_cast<GstClockTime>(left) * GST_USECOND);
        GRef<GstMessage> message = adopt(gst_bus_timed_pop_filtered(bus().get(), wait,
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_EOS)));
        if (!message)
            continue;
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_ERROR: {
            g_autoptr(GError) error = nullptr;
            messageText(message.get(), &error);
            close();
            return errorFromGError(error, "The microphone cannot be used");
        }
        case GST_MESSAGE_WARNING:
            m_lastWarning = messageText(message.get());
            break;
        case GST_MESSAGE_EOS:
            close();
            return recorderError(RecorderErrorCode::NoSound, "The audio source ended at once");
        default:
            break;
        }
    }
    *outcome = Wait::Sounding;
    return std::nullopt;
}

void GstMicrophone::close()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    gst_bus_remove_watch(bus().get());
    m_pipeline.reset();
    m_sounded = false;
}

bool GstMicrophone::usesFallbackSource() const
{
    return m_pipeline && elementByName(m_pipeline.get(), kAutoSourceFallbackName);
}

GstClockTime GstMicrophone::now() const
{
    if (!m_clock)
        return 0;
    GstClockTime time = gst_clock_get_time(m_clock.get());
    return time > m_baseTime ? time - m_baseTime : 0;
}

void GstMicrophone::setListener(Listener* listener)
{
    std::lock_guard lock(m_listenerLock);
    m_listener = listener;
}

void GstMicrophone::fail(const std::string& text)
{
    close();
    if (m_onFailure)
        m_onFailure(text);
}

void GstMicrophone::poll()
{
    while (m_pipeline) {
        GRef<GstMessage> message = adopt(gst_bus_pop_filtered(bus().get(), static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
        if (!message)
            return;
        fail(GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR ? messageText(message.get()) : "the audio source ended");
    }
}

GstFlowReturn GstMicrophone::onNewSample(GstAppSink* sink, gpointer self)
{
    return guarded("microphone sample", GST_FLOW_OK, [&] {
        auto* microphone = static_cast<GstMicrophone*>(self);
        GRef<GstSample> sample = adopt(gst_app_sink_pull_sample(sink));
        if (!sample)
            return GST_FLOW_OK;
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        if (!buffer)
            return GST_FLOW_OK;
        std::optional<GstClockTime> time;
        if (GST_BUFFER_PTS_IS_VALID(buffer)) {
            GstClockTime running = gst_segment_to_running_time(gst_sample_get_segment(sample.get()), GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
            if (GST_CLOCK_TIME_IS_VALID(running))
                time = running;
        }
        microphone->m_sounded = true;
        std::lock_guard lock(microphone->m_listenerLock);
        if (microphone->m_listener)
            microphone->m_listener->microphoneCaptured(buffer, time);
        return GST_FLOW_OK;
    });
}

gboolean GstMicrophone::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    return guarded("microphone bus message", gboolean(G_SOURCE_CONTINUE), [&]() -> gboolean {
        auto* microphone = static_cast<GstMicrophone*>(self);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            // fail() closes the microphone and with it this watch; nothing
            // here may touch it after that.
            microphone->fail(messageText(message));
            return G_SOURCE_REMOVE;
        case GST_MESSAGE_EOS:
            microphone->fail("the audio source ended");
            return G_SOURCE_REMOVE;
        default:
            return G_SOURCE_CONTINUE;
        }
    });
}

} // namespace gtk
