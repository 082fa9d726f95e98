#pragma once

// The audio recorder on GStreamer: microphone -> mono, 44.1 kHz -> Apple
// Lossless (avenc_alac) -> MP4 (mp4mux) -> the file, which keeps the name it
// was given, extension or none.

#include "gtk/support/GRef.h"
#include "platform/AudioRecorder.h"
#include "platform/Log.h"

#include <gst/gst.h>

#include <memory>
#include <string>

namespace gtk {

// The domain of the errors that the recorder finds itself, before GStreamer
// has said anything, and their codes. What GStreamer reports keeps
// GStreamer's domain and code.
inline constexpr const char* kRecorderErrorDomain = "BrindlewickAudioRecorderErrorDomain";

enum class RecorderErrorCode : int {
    // GStreamer cannot be initialised, or an element the recording needs is
    // missing or cannot be linked.
    GStreamerUnavailable = 1,
    MicrophoneCannotBeOpened = 2,
    // The source opened but gave no sound, or ended at once.
    NoSound = 3,
    NotAFileURL = 4,
    UnsupportedFormat = 5,
    // The number of channels or the sample rate is out of range.
    UnsupportedSettings = 6,
};

class GstAudioRecorder final : public platform::AudioRecorder {
public:
    // Records from the source that `sourceDescription` describes (empty: the
    // default microphone, autoaudiosrc) into the file at `path`. Failures
    // while recording go to `log`.
    GstAudioRecorder(base::URL url, std::string path, std::string sourceDescription, int channels, int sampleRate, platform::Log& log);
    // A recording under way is finished first, so that its file is complete.
    ~GstAudioRecorder() override;

    GstAudioRecorder(const GstAudioRecorder&) = delete;
    GstAudioRecorder& operator=(const GstAudioRecorder&) = delete;

    // Opens the microphone and creates (empties) the file, ready to record.
    bool prepareToRecord() override;
    void setDelegate(platform::AudioRecorderDelegate* delegate) override { m_delegate = delegate; }
    bool record() override;
    // Sends end-of-stream and waits, for a bounded time, until the muxer has
    // written the file's index: once stop() returns the file is complete and
    // playable. A recording that does not finish in time is cut off and its
    // file left without an index, which playback then refuses.
    void stop() override;
    bool isRecording() const override;
    std::string description() const override;

    platform::AudioRecorderDelegate* delegate() const { return m_delegate; }

private:
    enum class State { Idle, Prepared, Recording };

    bool buildPipeline();
    void tearDown();
    void handleMessage(GstMessage* message);
    // Handles what the pipeline reported since the main loop last looked.
    void pollBus() const;
    GRef<GstBus> bus() const;
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    base::URL m_url;
    std::string m_path;
    std::string m_sourceDescription;
    int m_channels;
    int m_sampleRate;
    platform::Log& m_log;
    platform::AudioRecorderDelegate* m_delegate = nullptr;
    GRef<GstElement> m_pipeline;
    State m_state = State::Idle;
};

// Makes GStreamer recorders. Creation opens the microphone briefly and fails,
// with an error that says why, when no microphone source can be opened or it
// gives no sound, or when the settings ask for what the recorder cannot make.
// The recorders log their failures to `log`, which must outlive them.
class GstAudioRecorderFactory final : public platform::AudioRecorderFactory {
public:
    explicit GstAudioRecorderFactory(platform::Log& log)
        : m_log(log)
    {
    }
    std::unique_ptr<platform::AudioRecorder> initWithURLSettingsError(const base::URL& url, const base::RecorderSettings& settings, std::optional<base::Error>* error) override;

private:
    platform::Log& m_log;
};

} // namespace gtk
