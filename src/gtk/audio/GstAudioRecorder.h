#pragma once

// The audio recorder on GStreamer: microphone -> mono, 44.1 kHz -> Apple
// Lossless (avenc_alac) -> MP4 (mp4mux) -> the file, which keeps the name it
// was given, extension or none.
//
// The microphone (GstMicrophone) and the encoder (GstRecordingWriter) are
// two pipelines. Between them each recording has a timeline
// (RecordingTimeline) from the moment it starts to the moment it stops, on
// which the microphone's buffers are placed by their capture times: the
// file holds exactly that time, with silence where the sound server sent
// nothing. A recording is written into a partial file beside the recording
// file and replaces the last recording only once it is finished
// (RecordingFiles.h).

#include "gtk/audio/RecorderErrors.h"
#include "gtk/support/GRef.h"
#include "platform/AudioRecorder.h"
#include "platform/Log.h"

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gtk {

class GstMicrophone;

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

    // Opens the microphone and waits until it sends sound, so that the
    // first record() starts at once. Returns why there is no usable
    // microphone: it cannot be opened, fails or ends, gives no sound in a
    // few seconds, or is autoaudiosrc's silent stand-in for none. The
    // factory asks this before it hands out the recorder.
    std::optional<base::Error> probeMicrophone();

    // Opens the microphone, ready to record. Writes no file.
    bool prepareToRecord() override;
    void setDelegate(platform::AudioRecorderDelegate* delegate) override { m_delegate = delegate; }
    // Recording starts when record() returns: it opens the microphone first
    // when it is not open, and waits (for a bounded time) until it sends.
    bool record() override;
    // The recording ends at the moment stop() is called. stop() waits for
    // the microphone to deliver the sound up to that moment and for the
    // muxer to finish the file, each for a bounded time: a microphone that
    // sends nothing more leaves silence at the end, a muxer that takes
    // longer goes on finishing in the background (and the log says so).
    // Once the file is finished it replaces the last recording. The
    // microphone is closed.
    void stop() override;
    bool isRecording() const override;
    std::string description() const override;

    platform::AudioRecorderDelegate* delegate() const { return m_delegate; }

    class Take;

private:
    // Handles what the pipelines reported since the main loop last looked.
    void poll();
    // Opens the microphone unless it is open, and waits for its first sound;
    // `*silent` tells whether none came in time.
    std::optional<base::Error> openMicrophone(bool* silent);
    void closeMicrophone();
    void microphoneFailed(const std::string& text);
    void writingFailed(Take& take, const std::string& text);
    // Waits for the take's file to be finished, then keeps or discards it.
    void finish(std::unique_ptr<Take> take);
    void settle(std::unique_ptr<Take> take);
    void finishedInBackground(Take* take, bool finished, const std::string& failure);
    // One log line each: the recording failed and the last one stays; a
    // recording cannot start.
    void logFailure(const std::string& why);
    void logCannotStart(const std::string& why);
    std::string secondsText(std::int64_t frames) const;

    base::URL m_url;
    std::string m_path;
    std::string m_sourceDescription;
    int m_channels;
    int m_sampleRate;
    GRef<GstCaps> m_caps;
    platform::Log& m_log;
    platform::AudioRecorderDelegate* m_delegate = nullptr;
    std::unique_ptr<GstMicrophone> m_microphone;
    // The recording under way, and those whose files are still being
    // finished.
    std::unique_ptr<Take> m_take;
    std::vector<std::unique_ptr<Take>> m_finishing;
    // Takes are numbered as they start; a take replaces the recording file
    // only when no later one has.
    std::uint64_t m_takesStarted = 0;
    std::uint64_t m_lastKept = 0;
};

// Makes GStreamer recorders. Creation checks that the recording's folder
// takes a file and opens the microphone until it sends sound, and fails,
// with an error that says why, when the folder is missing, not a folder,
// read-only or full, when no microphone source can be opened or it gives no
// sound, or when the settings ask for what the recorder cannot make. The
// recorder keeps the microphone open for its first recording. The
// recorders log their failures to `log`, which must outlive them.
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
