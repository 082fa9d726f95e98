#include "gtk/audio/GstAudioRecorder.h"

#include "gtk/audio/GstMicrophone.h"
#include "gtk/audio/GstRecordingWriter.h"
#include "gtk/audio/GstSupport.h"
#include "gtk/audio/RecordingFiles.h"
#include "gtk/audio/RecordingTimeline.h"

#include <gst/audio/audio.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace gtk {

namespace {

// How long the microphone may take to send its first sound once opened. A
// desktop's sound server starts within a few tens of milliseconds;
// PulseAudio's null sink, whose monitor the tests record, sends to a new
// stream only at its next two-second block.
constexpr GstClockTime kFirstSoundTimeout = 3 * GST_SECOND;
// How long stop() waits for the microphone to deliver the sound up to the
// moment it was called. Sound servers send within a few tens of
// milliseconds; what has not come by then is silence.
constexpr GstClockTime kDeliveryTimeout = 1 * GST_SECOND;
// How long stop() waits for the muxer to finish the file; a longer finish
// goes on in the background. The muxer writes the index of even a long
// recording in a few milliseconds; a file system that stalls takes longer.
constexpr GstClockTime kFinishTimeout = 2 * GST_SECOND;

// What the recorder makes, and what it makes when the settings do not say.
constexpr int kMinimumChannels = 1;
constexpr int kMaximumChannels = 8;
constexpr int kMinimumSampleRate = 8000;
constexpr int kMaximumSampleRate = 192000;
constexpr int kDefaultChannels = 1;
constexpr int kDefaultSampleRate = 44100;

// The encoder of the recordings, for the check of the format.
constexpr const char* kEncoder = "avenc_alac";

// 16-bit samples, interleaved, in the channel layout GStreamer gives that
// number of channels.
GRef<GstCaps> recordingCaps(int channels, int rate)
{
    GstAudioInfo info;
    gst_audio_info_init(&info);
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, rate, channels, nullptr);
    return adopt(gst_audio_info_to_caps(&info));
}

double settingNumber(const base::RecorderSettings& settings, const char* key, double fallback)
{
    const base::SettingValue* value = settings.find(key);
    if (!value)
        return fallback;
    return std::visit([](auto v) { return static_cast<double>(v); }, *value);
}

// A message of GStreamer's, without its full stop, to go inside one of ours.
std::string clause(std::string text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string millisecondsText(GstClockTime time)
{
    return std::to_string(time / GST_MSECOND) + " ms";
}

} // namespace

// One recording under way: its timeline, on which the microphone's buffers
// are placed as they come (on the microphone's streaming thread), and the
// writer of its partial file.
class GstAudioRecorder::Take final : public GstMicrophone::Listener {
public:
    Take(std::unique_ptr<GstRecordingWriter> writer, GstClockTime start, std::uint64_t number)
        : m_writer(std::move(writer))
        , m_timeline(static_cast<std::int64_t>(start), m_writer->rate())
        , m_number(number)
    {
    }

    void microphoneCaptured(GstBuffer* buffer, std::optional<GstClockTime> time) override
    {
        std::lock_guard lock(m_lock);
        if (m_ended)
            return;
        std::int64_t frames = static_cast<std::int64_t>(gst_buffer_get_size(buffer)) / m_writer->bytesPerFrame();
        std::int64_t at = m_timeline.position();
        RecordingTimeline::Placement placement = m_timeline.place(time ? std::optional<std::int64_t>(static_cast<std::int64_t>(*time)) : std::nullopt, frames);
        m_writer->pushSilence(placement.silence, at);
        m_writer->push(buffer, placement.skip, placement.take, at + placement.silence);
        if (m_timeline.complete())
            endLocked();
    }

    // The recording ends at `time`; it is complete once the microphone has
    // delivered the sound up to then.
    void stopAt(GstClockTime time)
    {
        std::lock_guard lock(m_lock);
        if (m_ended)
            return;
        m_timeline.stopAt(static_cast<std::int64_t>(time));
        if (m_timeline.complete())
            endLocked();
    }

    bool waitUntilComplete(GstClockTime timeout)
    {
        std::unique_lock lock(m_lock);
        return m_endedCondition.wait_for(lock, std::chrono::nanoseconds(timeout), [&] { return m_ended; });
    }

    // Ends the recording at its stop with silence for what the microphone
    // has not delivered; returns how many frames that is.
    std::int64_t completeWithSilence()
    {
        std::lock_guard lock(m_lock);
        if (m_ended)
            return 0;
        std::int64_t at = m_timeline.position();
        std::int64_t silence = m_timeline.fillToStop();
        m_writer->pushSilence(silence, at);
        endLocked();
        return silence;
    }

    // Ends the recording with what it holds (the microphone failed).
    void endHere()
    {
        std::lock_guard lock(m_lock);
        if (!m_ended)
            endLocked();
    }

    // Takes nothing more (the file cannot be written).
    void abandon()
    {
        std::lock_guard lock(m_lock);
        m_ended = true;
    }

    std::int64_t frames()
    {
        std::lock_guard lock(m_lock);
        return m_timeline.position();
    }

    GstRecordingWriter& writer() { return *m_writer; }
    std::uint64_t number() const { return m_number; }

private:
    void endLocked()
    {
        m_ended = true;
        m_writer->endOfStream();
        m_endedCondition.notify_all();
    }

    std::unique_ptr<GstRecordingWriter> m_writer;
    std::mutex m_lock;
    std::condition_variable m_endedCondition;
    RecordingTimeline m_timeline;
    bool m_ended = false;
    std::uint64_t m_number;
};

GstAudioRecorder::GstAudioRecorder(base::URL url, std::string path, std::string sourceDescription, int channels, int sampleRate, platform::Log& log)
    : m_url(std::move(url))
    , m_path(std::move(path))
    , m_sourceDescription(std::move(sourceDescription))
    , m_channels(channels)
    , m_sampleRate(sampleRate)
    , m_caps(recordingCaps(channels, sampleRate))
    , m_log(log)
{
    m_microphone = std::make_unique<GstMicrophone>(m_sourceDescription, m_caps, [this](const std::string& text) { microphoneFailed(text); });
}

GstAudioRecorder::~GstAudioRecorder()
{
    stop();
    // Recordings still being finished get their time now; the shell is
    // going.
    for (std::unique_ptr<Take>& take : m_finishing) {
        std::string failure;
        GstRecordingWriter::Outcome outcome = take->writer().waitUntilFinished(kFinishTimeout, &failure);
        if (outcome == GstRecordingWriter::Outcome::Finished) {
            settle(std::move(take));
        } else {
            m_log.log("Recording into " + m_path + " was not finished" + (failure.empty() ? std::string() : ": " + clause(failure)) + "; the last recording is kept");
            discardRecording(take->writer().path());
        }
    }
    m_finishing.clear();
    m_microphone.reset();
}

void GstAudioRecorder::logFailure(const std::string& why)
{
    m_log.log("Recording into " + m_path + " failed: " + clause(why) + "; the last recording is kept");
}

void GstAudioRecorder::logCannotStart(const std::string& why)
{
    m_log.log("Recording into " + m_path + " cannot start: " + clause(why));
}

std::string GstAudioRecorder::secondsText(std::int64_t frames) const
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / m_sampleRate);
    return text;
}

std::optional<base::Error> GstAudioRecorder::openMicrophone(bool* silent)
{
    *silent = false;
    if (m_microphone->isOpen())
        return std::nullopt;
    if (std::optional<base::Error> error = m_microphone->open())
        return error;
    GstMicrophone::Wait outcome;
    if (std::optional<base::Error> error = m_microphone->waitForSound(kFirstSoundTimeout, &outcome))
        return error;
    // autoaudiosrc records silence when it finds no device; that is no
    // microphone.
    if (m_microphone->usesFallbackSource()) {
        std::string warning = m_microphone->lastWarning();
        closeMicrophone();
        return base::Error { g_quark_to_string(GST_RESOURCE_ERROR), GST_RESOURCE_ERROR_NOT_FOUND,
            "No microphone could be opened" + (warning.empty() ? std::string() : ": " + warning) };
    }
    *silent = outcome == GstMicrophone::Wait::Silent;
    return std::nullopt;
}

std::optional<base::Error> GstAudioRecorder::probeMicrophone()
{
    bool silent = false;
    if (std::optional<base::Error> error = openMicrophone(&silent))
        return error;
    if (silent) {
        closeMicrophone();
        return recorderError(RecorderErrorCode::NoSound, "The microphone gave no sound");
    }
    return std::nullopt;
}

void GstAudioRecorder::closeMicrophone()
{
    m_microphone->setListener(nullptr);
    m_microphone->close();
}

void GstAudioRecorder::poll()
{
    m_microphone->poll();
    if (m_take)
        m_take->writer().poll();
    // A finish in the background may end here too; it removes its take.
    std::vector<Take*> finishing;
    for (const std::unique_ptr<Take>& take : m_finishing)
        finishing.push_back(take.get());
    for (Take* take : finishing)
        take->writer().poll();
}

bool GstAudioRecorder::prepareToRecord()
{
    poll();
    if (m_take)
        return true;
    bool silent = false;
    if (std::optional<base::Error> error = openMicrophone(&silent)) {
        m_log.log("The microphone cannot be opened for recording into " + m_path + ": " + clause(error->localizedDescription));
        return false;
    }
    return true;
}

bool GstAudioRecorder::record()
{
    poll();
    if (m_take)
        return true;

    bool silent = false;
    if (std::optional<base::Error> error = openMicrophone(&silent)) {
        logCannotStart(error->localizedDescription);
        return false;
    }
    if (silent)
        m_log.log("The microphone has sent nothing for " + millisecondsText(kFirstSoundTimeout) + "; recording into " + m_path + " starts with silence");

    base::Error error;
    std::optional<PartialRecording> partial = PartialRecording::create(m_path, &error);
    if (!partial) {
        logCannotStart(error.localizedDescription);
        closeMicrophone();
        return false;
    }
    std::string why;
    std::unique_ptr<GstRecordingWriter> writer = GstRecordingWriter::create(std::move(*partial), m_caps.get(), &why);
    if (!writer) {
        logCannotStart(why);
        closeMicrophone();
        return false;
    }
    // The recording starts now: what the microphone captured before is cut
    // off.
    m_take = std::make_unique<Take>(std::move(writer), m_microphone->now(), ++m_takesStarted);
    Take* take = m_take.get();
    m_take->writer().setOnEnded([this, take](GstRecordingWriter::Outcome outcome, const std::string& failure) {
        if (m_take.get() == take) {
            // The file cannot be written while recording.
            if (outcome == GstRecordingWriter::Outcome::Failed)
                writingFailed(*take, failure);
            return;
        }
        finishedInBackground(take, outcome == GstRecordingWriter::Outcome::Finished, failure);
    });
    m_microphone->setListener(m_take.get());
    return true;
}

void GstAudioRecorder::stop()
{
    poll();
    if (!m_take) {
        closeMicrophone();
        return;
    }
    m_take->stopAt(m_microphone->now());
    if (!m_take->waitUntilComplete(kDeliveryTimeout)) {
        std::int64_t missing = m_take->completeWithSilence();
        m_log.log("The microphone did not deliver the last " + secondsText(missing) + " of the recording into " + m_path + " within "
            + millisecondsText(kDeliveryTimeout) + "; they are silent");
    }
    closeMicrophone();
    finish(std::move(m_take));
}

void GstAudioRecorder::microphoneFailed(const std::string& text)
{
    // The microphone has closed itself.
    m_microphone->setListener(nullptr);
    if (!m_take)
        return;
    m_take->endHere();
    std::int64_t frames = m_take->frames();
    if (frames > 0)
        m_log.log("Recording into " + m_path + " stopped, the microphone failed: " + clause(text) + "; the " + secondsText(frames) + " recorded are kept");
    else
        m_log.log("Recording into " + m_path + " stopped, the microphone failed: " + clause(text) + "; nothing was recorded, the last recording is kept");
    finish(std::move(m_take));
}

void GstAudioRecorder::writingFailed(Take& take, const std::string& text)
{
    logFailure(text);
    take.abandon();
    closeMicrophone();
    discardRecording(take.writer().path());
    m_take.reset();
}

void GstAudioRecorder::finish(std::unique_ptr<Take> take)
{
    std::string failure;
    switch (take->writer().waitUntilFinished(kFinishTimeout, &failure)) {
    case GstRecordingWriter::Outcome::Finished:
        settle(std::move(take));
        break;
    case GstRecordingWriter::Outcome::Failed:
        logFailure(failure);
        discardRecording(take->writer().path());
        break;
    case GstRecordingWriter::Outcome::Pending:
        m_log.log("Recording into " + m_path + " takes longer than " + millisecondsText(kFinishTimeout) + " to finish; it is finished in the background");
        m_finishing.push_back(std::move(take));
        break;
    }
}

void GstAudioRecorder::settle(std::unique_ptr<Take> take)
{
    // Nothing recorded, or a later recording already in its place: the
    // file is not wanted.
    if (take->frames() == 0 || take->number() < m_lastKept) {
        discardRecording(take->writer().path());
        return;
    }
    std::optional<std::string> uri = uriForPath(take->writer().path());
    if (!uri || !holdsPlayableAudio(*uri)) {
        m_log.log("Recording into " + m_path + " made a file that does not play; the last recording is kept");
        discardRecording(take->writer().path());
        return;
    }
    if (std::optional<base::Error> error = commitRecording(take->writer().path(), m_path)) {
        logFailure(error->localizedDescription);
        return;
    }
    m_lastKept = take->number();
}

void GstAudioRecorder::finishedInBackground(Take* take, bool finished, const std::string& failure)
{
    auto found = std::find_if(m_finishing.begin(), m_finishing.end(), [&](const std::unique_ptr<Take>& candidate) { return candidate.get() == take; });
    if (found == m_finishing.end())
        return;
    std::unique_ptr<Take> ended = std::move(*found);
    m_finishing.erase(found);
    if (finished) {
        settle(std::move(ended));
    } else {
        logFailure(failure);
        discardRecording(ended->writer().path());
    }
}

bool GstAudioRecorder::isRecording() const
{
    const_cast<GstAudioRecorder*>(this)->poll();
    return bool(m_take);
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
