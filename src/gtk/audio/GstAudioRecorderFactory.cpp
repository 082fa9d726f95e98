// The factory of GStreamer recorders: the settings it accepts, the checks
// of the encoder and of the recordings' folder, and the microphone's probe.

#include "gtk/audio/GstAudioRecorder.h"

#include "gtk/audio/GstRecordingFormat.h"
#include "gtk/audio/GstSupport.h"
#include "gtk/audio/RecordingFiles.h"

#include <cmath>
#include <variant>

namespace gtk {

namespace {

// What the recorder makes, and what it makes when the settings do not say.
constexpr int kMinimumChannels = 1;
constexpr int kMaximumChannels = 8;
constexpr int kMinimumSampleRate = 8000;
constexpr int kMaximumSampleRate = 192000;
constexpr int kDefaultChannels = 1;
constexpr int kDefaultSampleRate = 44100;

// The encoder of the recordings, for the check of the format.
constexpr const char* kEncoder = "avenc_alac";

double settingNumber(const base::RecorderSettings& settings, const char* key, double fallback)
{
    const base::SettingValue* value = settings.find(key);
    if (!value)
        return fallback;
    return std::visit([](auto v) { return static_cast<double>(v); }, *value);
}

} // namespace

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
    GRef<GstElementFactory> encoder = adopt(gst_element_factory_find(kEncoder));
    if (!encoder)
        return fail(recorderError(RecorderErrorCode::GStreamerUnavailable, std::string("The recording pipeline cannot be built: the GStreamer element ") + kEncoder + " is missing"));
    if (!gst_element_factory_can_sink_all_caps(encoder.get(), recordingCaps(static_cast<int>(channels), static_cast<int>(rate)).get())) {
        return fail(recorderError(RecorderErrorCode::UnsupportedSettings,
            "Apple Lossless cannot be made of " + std::to_string(static_cast<int>(channels)) + " channels at " + std::to_string(static_cast<int>(rate)) + " Hz"));
    }

    // Where the recordings go must take a file, before the microphone is
    // asked. What a run that crashed was writing there goes first.
    if (int removed = removeAbandonedRecordings(url.path()))
        m_log.log("Removed " + std::to_string(removed) + (removed == 1 ? " unfinished recording" : " unfinished recordings") + " that an earlier run left beside " + url.path());
    if (std::optional<base::Error> reason = checkRecordingFolder(url.path()))
        return fail(*reason);

    std::string source = descriptionFromEnvironment(kAudioSourceVariable).value_or("");
    auto recorder = std::make_unique<GstAudioRecorder>(url, url.path(), source, static_cast<int>(channels), static_cast<int>(rate), m_log);
    if (std::optional<base::Error> reason = recorder->probeMicrophone())
        return fail(*reason);
    return recorder;
}

} // namespace gtk
