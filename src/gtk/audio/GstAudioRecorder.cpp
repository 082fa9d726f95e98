// The recorder's microphone and its takes: opening the microphone and
// waiting for its sound, starting a take and stopping it, and what becomes
// of a take when the microphone fails. What becomes of a take's file once
// it ends is in GstAudioRecorderFinishing.cpp.

#include "gtk/audio/GstAudioRecorder.h"

#include "gtk/audio/GstAudioRecorderTake.h"
#include "gtk/audio/GstMicrophone.h"
#include "gtk/audio/GstRecordingFormat.h"
#include "gtk/audio/GstRecordingWriter.h"
#include "gtk/audio/RecorderLogText.h"
#include "gtk/audio/RecordingFiles.h"

#include <cstdio>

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

} // namespace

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

} // namespace gtk
