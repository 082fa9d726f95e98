#include "gtk/audio/GstAudioRecorder.h"

#include "gtk/audio/GstSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace gtk {

namespace {

// The domain of errors that this recorder finds itself, before GStreamer
// has said anything.
constexpr const char* kRecorderErrorDomain = "BrindlewickAudioRecorderErrorDomain";

// How long creation waits for the microphone to deliver its first sound.
constexpr GstClockTime kProbeTimeout = 2 * GST_SECOND;
// How long stop() waits for the muxer to finish the file. A live source ends
// within one buffer (about 10 ms) and the muxer writes its index at once.
constexpr GstClockTime kFinishTimeout = 500 * GST_MSECOND;

// The name autoaudiosrc gives the silent test source it falls back to when no
// real audio source can be opened.
constexpr const char* kAutoSourceFallbackName = "fake-auto-audio-src";

struct ElementDeleter {
    void operator()(GstElement* element) const { gst_object_unref(element); }
};
using ElementPtr = std::unique_ptr<GstElement, ElementDeleter>;

struct MessageDeleter {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageDeleter>;

base::Error recorderError(int code, const std::string& text)
{
    return base::Error { kRecorderErrorDomain, code, text };
}

// The microphone, or the source that the test hook describes.
GstElement* makeSource(const std::string& description, GError** error)
{
    if (description.empty())
        return gst_element_factory_make("autoaudiosrc", "source");
    GstElement* source = elementFromDescription(description, error);
    if (source)
        makeSourcesLive(source);
    return source;
}

GstElement* makeRecordingPipeline(GstElement* source, int channels, int sampleRate, const std::string* path, std::string* missing)
{
    ElementPtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("recorder"))));
    gst_bin_add(GST_BIN(pipeline.get()), source);

    std::vector<const char*> names { "queue", "audioconvert", "audioresample", "capsfilter", "avenc_alac" };
    if (path) {
        names.push_back("mp4mux");
        names.push_back("filesink");
    } else {
        names.push_back("fakesink");
    }
    GstElement* previous = source;
    for (const char* name : names) {
        GstElement* element = gst_element_factory_make(name, name);
        if (!element) {
            if (missing)
                *missing = std::string("the GStreamer element ") + name + " is missing";
            return nullptr;
        }
        gst_bin_add(GST_BIN(pipeline.get()), element);
        if (!gst_element_link(previous, element)) {
            if (missing)
                *missing = std::string("the audio cannot be passed on to ") + name;
            return nullptr;
        }
        previous = element;
    }

    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "channels", G_TYPE_INT, channels, "rate", G_TYPE_INT, sampleRate, nullptr);
    GstElement* capsfilter = gst_bin_get_by_name(GST_BIN(pipeline.get()), "capsfilter");
    g_object_set(capsfilter, "caps", caps, nullptr);
    gst_object_unref(capsfilter);
    gst_caps_unref(caps);

    if (path) {
        GstElement* filesink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "filesink");
        g_object_set(filesink, "location", path->c_str(), nullptr);
        gst_object_unref(filesink);
    } else {
        GstElement* fakesink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "fakesink");
        g_object_set(fakesink, "sync", FALSE, nullptr);
        gst_object_unref(fakesink);
    }
    return pipeline.release();
}

bool containsAutoSourceFallback(GstElement* pipeline)
{
    GstElement* fallback = gst_bin_get_by_name(GST_BIN(pipeline), kAutoSourceFallbackName);
    if (!fallback)
        return false;
    gst_object_unref(fallback);
    return true;
}

GstPadProbeReturn onFirstBuffer(GstPad*, GstPadProbeInfo*, gpointer pipeline)
{
    GstStructure* body = gst_structure_new_empty("brindlewick-first-buffer");
    gst_element_post_message(GST_ELEMENT(pipeline), gst_message_new_application(GST_OBJECT(pipeline), body));
    return GST_PAD_PROBE_REMOVE;
}

// Opens the source, runs it through the encoder into nothing, and waits for
// the first encoded buffer. Nothing is written anywhere. Returns the reason
// when the source cannot be used.
std::optional<base::Error> probeSource(const std::string& description, int channels, int sampleRate)
{
    GError* parseError = nullptr;
    GstElement* source = makeSource(description, &parseError);
    if (!source) {
        base::Error error = parseError ? errorFromGError(parseError, "The audio source \"" + description + "\" cannot be made")
                                 : recorderError(1, "The GStreamer element autoaudiosrc is missing");
        g_clear_error(&parseError);
        return error;
    }
    std::string missing;
    ElementPtr pipeline(makeRecordingPipeline(source, channels, sampleRate, nullptr, &missing));
    if (!pipeline)
        return recorderError(1, "The recording pipeline cannot be built: " + missing);

    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "fakesink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onFirstBuffer, pipeline.get(), nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);

    GstBus* bus = gst_element_get_bus(pipeline.get());
    std::optional<base::Error> result;
    std::string lastWarning;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        result = recorderError(2, "The microphone cannot be opened");

    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(kProbeTimeout / GST_USECOND);
    bool sounded = false;
    while (!sounded) {
        gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            break;
        MessagePtr message(gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(left) * GST_USECOND,
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_APPLICATION | GST_MESSAGE_EOS)));
        if (!message)
            break;
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            messageText(message.get(), &error);
            result = errorFromGError(error, "The microphone cannot be used");
            g_clear_error(&error);
            deadline = 0;
            break;
        }
        case GST_MESSAGE_WARNING:
            lastWarning = messageText(message.get());
            break;
        case GST_MESSAGE_APPLICATION:
            sounded = true;
            break;
        case GST_MESSAGE_EOS:
            if (!result)
                result = recorderError(3, "The audio source ended at once");
            deadline = 0;
            break;
        default:
            break;
        }
    }
    if (!sounded && !result)
        result = recorderError(3, "The microphone gave no sound");

    // autoaudiosrc records silence when it finds no device; that is no
    // microphone.
    if (!result && containsAutoSourceFallback(pipeline.get())) {
        result = base::Error { g_quark_to_string(GST_RESOURCE_ERROR), GST_RESOURCE_ERROR_NOT_FOUND,
            "No microphone could be opened" + (lastWarning.empty() ? std::string() : ": " + lastWarning) };
    }

    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    gst_object_unref(bus);
    return result;
}

double settingNumber(const base::RecorderSettings& settings, const char* key, double fallback)
{
    const base::SettingValue* value = settings.find(key);
    if (!value)
        return fallback;
    return std::visit([](auto v) { return static_cast<double>(v); }, *value);
}

} // namespace

GstAudioRecorder::GstAudioRecorder(base::URL url, std::string path, std::string sourceDescription, int channels, int sampleRate)
    : m_url(std::move(url))
    , m_path(std::move(path))
    , m_sourceDescription(std::move(sourceDescription))
    , m_channels(channels)
    , m_sampleRate(sampleRate)
{
}

GstAudioRecorder::~GstAudioRecorder()
{
    stop();
}

bool GstAudioRecorder::buildPipeline()
{
    GError* error = nullptr;
    GstElement* source = makeSource(m_sourceDescription, &error);
    g_clear_error(&error);
    if (!source)
        return false;
    m_pipeline = makeRecordingPipeline(source, m_channels, m_sampleRate, &m_path, nullptr);
    if (!m_pipeline)
        return false;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_add_watch(bus, onBusMessage, this);
    gst_object_unref(bus);
    return true;
}

void GstAudioRecorder::tearDown()
{
    m_state = State::Idle;
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_remove_watch(bus);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

void GstAudioRecorder::handleMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        // The microphone went away or the file cannot be written. The file
        // is left without its index; playback refuses it.
        g_warning("Recording into %s failed: %s", m_path.c_str(), messageText(message).c_str());
        tearDown();
        break;
    case GST_MESSAGE_EOS:
        // The source ended by itself; the muxer has finished the file.
        tearDown();
        break;
    default:
        break;
    }
}

void GstAudioRecorder::pollBus() const
{
    auto* self = const_cast<GstAudioRecorder*>(this);
    while (self->m_pipeline) {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstMessage* message = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        gst_object_unref(bus);
        if (!message)
            break;
        self->handleMessage(message);
        gst_message_unref(message);
    }
}

gboolean GstAudioRecorder::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* recorder = static_cast<GstAudioRecorder*>(self);
    // tearDown() removes this watch; keep it only while the pipeline lives.
    GstElement* before = recorder->m_pipeline;
    recorder->handleMessage(message);
    return before == recorder->m_pipeline ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool GstAudioRecorder::prepareToRecord()
{
    pollBus();
    if (m_state != State::Idle)
        return true;
    if (!buildPipeline())
        return false;
    // Paused, a live source does not capture yet, but the file is open.
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        tearDown();
        return false;
    }
    m_state = State::Prepared;
    return true;
}

bool GstAudioRecorder::record()
{
    pollBus();
    if (m_state == State::Recording)
        return true;
    // After stop() the pipeline is gone: a new one empties the file.
    if (m_state == State::Idle && !buildPipeline())
        return false;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        pollBus();
        tearDown();
        return false;
    }
    m_state = State::Recording;
    return true;
}

void GstAudioRecorder::stop()
{
    pollBus();
    if (m_state == State::Recording) {
        gst_element_send_event(m_pipeline, gst_event_new_eos());
        GstBus* bus = gst_element_get_bus(m_pipeline);
        MessagePtr message(gst_bus_timed_pop_filtered(bus, kFinishTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        gst_object_unref(bus);
        if (!message)
            g_warning("Recording into %s did not finish in time; the file is incomplete", m_path.c_str());
        else if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
            g_warning("Recording into %s failed: %s", m_path.c_str(), messageText(message.get()).c_str());
    }
    tearDown();
}

bool GstAudioRecorder::isRecording() const
{
    pollBus();
    return m_state == State::Recording;
}

std::string GstAudioRecorder::description() const
{
    return "<GstAudioRecorder url = " + m_url.absoluteString() + "; source = " + (m_sourceDescription.empty() ? "autoaudiosrc" : m_sourceDescription)
        + "; channels = " + std::to_string(m_channels) + "; rate = " + std::to_string(m_sampleRate) + "; recording = " + (isRecording() ? "YES" : "NO") + ">";
}

std::unique_ptr<platform::AudioRecorder> GstAudioRecorderFactory::initWithURLSettingsError(const base::URL& url, const base::RecorderSettings& settings, std::optional<base::Error>* error)
{
    auto fail = [error](base::Error reason) -> std::unique_ptr<platform::AudioRecorder> {
        if (error)
            *error = std::move(reason);
        return nullptr;
    };

    std::string why;
    if (!ensureGStreamer(&why))
        return fail(recorderError(1, "GStreamer cannot be initialised: " + why));
    if (!url.isFileURL() || url.path().empty())
        return fail(recorderError(4, "Recordings can only be written to files, not to " + url.absoluteString()));

    // Only Apple Lossless is made. The quality and bit-rate settings are
    // accepted and ignored: a lossless encoder has neither.
    double format = settingNumber(settings, platform::AVFormatIDKey, platform::kAudioFormatAppleLossless);
    if (format != platform::kAudioFormatAppleLossless)
        return fail(recorderError(5, "Only Apple Lossless recordings can be made"));
    double channels = settingNumber(settings, platform::AVNumberOfChannelsKey, 1);
    double rate = settingNumber(settings, platform::AVSampleRateKey, 44100);
    if (!(channels >= 1 && channels <= 8 && channels == std::floor(channels)))
        return fail(recorderError(6, "Recordings have from 1 to 8 channels"));
    if (!(rate >= 8000 && rate <= 192000 && rate == std::floor(rate)))
        return fail(recorderError(6, "Recordings have a whole sample rate from 8000 to 192000 Hz"));

    std::string source = descriptionFromEnvironment(kAudioSourceVariable).value_or("");
    if (std::optional<base::Error> reason = probeSource(source, static_cast<int>(channels), static_cast<int>(rate)))
        return fail(*reason);
    return std::make_unique<GstAudioRecorder>(url, url.path(), source, static_cast<int>(channels), static_cast<int>(rate));
}

} // namespace gtk
