#include "gtk/audio/GstAudioRecorder.h"

#include "gtk/audio/GstSupport.h"
#include "gtk/support/Guard.h"

#include <cmath>
#include <memory>
#include <vector>

namespace gtk {

namespace {

// How long creation waits for the microphone to deliver its first sound.
constexpr GstClockTime kProbeTimeout = 2 * GST_SECOND;
// How long stop() waits for the muxer to finish the file. A live source ends
// within one buffer (about 10 ms) and the muxer writes its index at once.
constexpr GstClockTime kFinishTimeout = 500 * GST_MSECOND;

// The name autoaudiosrc gives the silent test source it falls back to when no
// real audio source can be opened.
constexpr const char* kAutoSourceFallbackName = "fake-auto-audio-src";

// The elements of the pipeline that are looked up again by name (each
// element is named after its factory).
constexpr const char* kCapsFilter = "capsfilter";
constexpr const char* kFileSink = "filesink";
constexpr const char* kFakeSink = "fakesink";

// The application message that the probe posts on the first encoded buffer.
constexpr const char* kFirstBufferMessage = "brindlewick-first-buffer";

// What the recorder makes, and what it makes when the settings do not say.
constexpr int kMinimumChannels = 1;
constexpr int kMaximumChannels = 8;
constexpr int kMinimumSampleRate = 8000;
constexpr int kMaximumSampleRate = 192000;
constexpr int kDefaultChannels = 1;
constexpr int kDefaultSampleRate = 44100;

base::Error recorderError(RecorderErrorCode code, const std::string& text)
{
    return base::Error { kRecorderErrorDomain, static_cast<int>(code), text };
}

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

GRef<GstElement> makeRecordingPipeline(GstElement* source, int channels, int sampleRate, const std::string* path, std::string* missing)
{
    GRef<GstElement> pipeline = adoptFloating(gst_pipeline_new("recorder"));
    gst_bin_add(GST_BIN(pipeline.get()), source);

    std::vector<const char*> names { "queue", "audioconvert", "audioresample", kCapsFilter, "avenc_alac" };
    if (path) {
        names.push_back("mp4mux");
        names.push_back(kFileSink);
    } else {
        names.push_back(kFakeSink);
    }
    GstElement* previous = source;
    for (const char* name : names) {
        // Floating until the pipeline takes it.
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

    GRef<GstCaps> caps = adopt(gst_caps_new_simple("audio/x-raw", "channels", G_TYPE_INT, channels, "rate", G_TYPE_INT, sampleRate, nullptr));
    g_object_set(elementByName(pipeline.get(), kCapsFilter).get(), "caps", caps.get(), nullptr);

    if (path)
        g_object_set(elementByName(pipeline.get(), kFileSink).get(), "location", path->c_str(), nullptr);
    else
        g_object_set(elementByName(pipeline.get(), kFakeSink).get(), "sync", FALSE, nullptr);
    return pipeline;
}

bool containsAutoSourceFallback(GstElement* pipeline)
{
    return bool(elementByName(pipeline, kAutoSourceFallbackName));
}

GstPadProbeReturn onFirstBuffer(GstPad*, GstPadProbeInfo*, gpointer pipeline)
{
    return guarded("recorder probe", GST_PAD_PROBE_REMOVE, [&] {
        GstStructure* body = gst_structure_new_empty(kFirstBufferMessage);
        gst_element_post_message(GST_ELEMENT(pipeline), gst_message_new_application(GST_OBJECT(pipeline), body));
        return GST_PAD_PROBE_REMOVE;
    });
}

// Opens the source, runs it through the encoder into nothing, and waits for
// the first encoded buffer. Nothing is written anywhere. Returns the reason
// when the source cannot be used.
std::optional<base::Error> probeSource(const std::string& description, int channels, int sampleRate)
{
    g_autoptr(GError) parseError = nullptr;
    GRef<GstElement> source = makeSource(description, &parseError);
    if (!source) {
        if (parseError)
            return errorFromGError(parseError, "The audio source \"" + description + "\" cannot be made");
        return recorderError(RecorderErrorCode::GStreamerUnavailable, "The GStreamer element autoaudiosrc is missing");
    }
    std::string missing;
    GRef<GstElement> pipeline = makeRecordingPipeline(source.get(), channels, sampleRate, nullptr, &missing);
    if (!pipeline)
        return recorderError(RecorderErrorCode::GStreamerUnavailable, "The recording pipeline cannot be built: " + missing);

    GRef<GstPad> pad = adopt(gst_element_get_static_pad(elementByName(pipeline.get(), kFakeSink).get(), "sink"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, onFirstBuffer, pipeline.get(), nullptr);

    GRef<GstBus> bus = adopt(gst_element_get_bus(pipeline.get()));
    std::optional<base::Error> result;
    std::string lastWarning;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        result = recorderError(RecorderErrorCode::MicrophoneCannotBeOpened, "The microphone cannot be opened");

    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(kProbeTimeout / GST_USECOND);
    bool sounded = false;
    while (!sounded) {
        gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            break;
        GRef<GstMessage> message = adopt(gst_bus_timed_pop_filtered(bus.get(), static_cast<GstClockTime>(left) * GST_USECOND,
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_APPLICATION | GST_MESSAGE_EOS)));
        if (!message)
            break;
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_ERROR: {
            g_autoptr(GError) error = nullptr;
            messageText(message.get(), &error);
            result = errorFromGError(error, "The microphone cannot be used");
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
                result = recorderError(RecorderErrorCode::NoSound, "The audio source ended at once");
            deadline = 0;
            break;
        default:
            break;
        }
    }
    if (!sounded && !result)
        result = recorderError(RecorderErrorCode::NoSound, "The microphone gave no sound");

    // autoaudiosrc records silence when it finds no device; that is no
    // microphone.
    if (!result && containsAutoSourceFallback(pipeline.get())) {
        result = base::Error { g_quark_to_string(GST_RESOURCE_ERROR), GST_RESOURCE_ERROR_NOT_FOUND,
            "No microphone could be opened" + (lastWarning.empty() ? std::string() : ": " + lastWarning) };
    }

    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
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

GstAudioRecorder::GstAudioRecorder(base::URL url, std::string path, std::string sourceDescription, int channels, int sampleRate, platform::Log& log)
    : m_url(std::move(url))
    , m_path(std::move(path))
    , m_sourceDescription(std::move(sourceDescription))
    , m_channels(channels)
    , m_sampleRate(sampleRate)
    , m_log(log)
{
}

GstAudioRecorder::~GstAudioRecorder()
{
    stop();
}

GRef<GstBus> GstAudioRecorder::bus() const
{
    return adopt(gst_element_get_bus(m_pipeline.get()));
}

bool GstAudioRecorder::buildPipeline()
{
    g_autoptr(GError) error = nullptr;
    GRef<GstElement> source = makeSource(m_sourceDescription, &error);
    if (!source)
        return false;
    m_pipeline = makeRecordingPipeline(source.get(), m_channels, m_sampleRate, &m_path, nullptr);
    if (!m_pipeline)
        return false;
    gst_bus_add_watch(bus().get(), onBusMessage, this);
    return true;
}

void GstAudioRecorder::tearDown()
{
    m_state = State::Idle;
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    gst_bus_remove_watch(bus().get());
    m_pipeline.reset();
}

void GstAudioRecorder::handleMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        // The microphone went away or the file cannot be written. The file
        // is left without its index; playback refuses it.
        m_log.log("Recording into " + m_path + " failed: " + messageText(message));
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
        GRef<GstMessage> message = adopt(gst_bus_pop_filtered(bus().get(), static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
        if (!message)
            break;
        self->handleMessage(message.get());
    }
}

gboolean GstAudioRecorder::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    return guarded("recorder bus message", gboolean(G_SOURCE_CONTINUE), [&]() -> gboolean {
        auto* recorder = static_cast<GstAudioRecorder*>(self);
        // tearDown() removes this watch; keep it only while the pipeline
        // lives.
        GstElement* before = recorder->m_pipeline.get();
        recorder->handleMessage(message);
        return before == recorder->m_pipeline.get() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    });
}

bool GstAudioRecorder::prepareToRecord()
{
    pollBus();
    if (m_state != State::Idle)
        return true;
    if (!buildPipeline())
        return false;
    // Paused, a live source does not capture yet, but the file is open.
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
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
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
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
        gst_element_send_event(m_pipeline.get(), gst_event_new_eos());
        GRef<GstMessage> message = adopt(gst_bus_timed_pop_filtered(bus().get(), kFinishTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        if (!message)
            m_log.log("Recording into " + m_path + " did not finish in time; the file is incomplete");
        else if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
            m_log.log("Recording into " + m_path + " failed: " + messageText(message.get()));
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
        return fail(recorderError(RecorderErrorCode::GStreamerUnavailable, "GStreamer cannot be initialised: " + why));
    if (!url.isFileURL() || url.path().empty())
        return fail(recorderError(RecorderErrorCode::NotAFileURL, "Recordings can only be written to files, not to " + url.absoluteString()));

    // Only Apple Lossless is made. The quality and bit-rate settings are
    // accepted and ignored: a lossless encoder has neither.
    double format = settingNumber(settings, platform::AVFormatIDKey, platform::kAudioFormatAppleLossless);
    if (format != platform::kAudioFormatAppleLossless)
        return fail(recorderError(RecorderErrorCode::UnsupportedFormat, "Only Apple Lossless recordings can be made"));
    double channels = settingNumber(settings, platform::AVNumberOfChannelsKey, kDefaultChannels);
    double rate = settingNumber(settings, platform::AVSampleRateKey, kDefaultSampleRate);
    if (!(channels >= kMinimumChannels && channels <= kMaximumChannels && channels == std::floor(channels))) {
        return fail(recorderError(RecorderErrorCode::UnsupportedSettings,
            "Recordings have from " + std::to_string(kMinimumChannels) + " to " + std::to_string(kMaximumChannels) + " channels"));
    }
    if (!(rate >= kMinimumSampleRate && rate <= kMaximumSampleRate && rate == std::floor(rate))) {
        return fail(recorderError(RecorderErrorCode::UnsupportedSettings,
            "Recordings have a whole sample rate from " + std::to_string(kMinimumSampleRate) + " to " + std::to_string(kMaximumSampleRate) + " Hz"));
    }

    std::string source = descriptionFromEnvironment(kAudioSourceVariable).value_or("");
    if (std::optional<base::Error> reason = probeSource(source, static_cast<int>(channels), static_cast<int>(rate)))
        return fail(*reason);
    return std::make_unique<GstAudioRecorder>(url, url.path(), source, static_cast<int>(channels), static_cast<int>(rate), m_log);
}

} // namespace gtk
