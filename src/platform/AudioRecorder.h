#pragma once

#include "base/Error.h"
#include "base/RecorderSettings.h"
#include "base/URL.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Keys of the recorder settings.
inline constexpr const char* AVEncoderAudioQualityKey = "AVEncoderAudioQualityKey";
inline constexpr const char* AVEncoderBitRateKey = "AVEncoderBitRateKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";

// The low encoder quality level.
inline constexpr int AVAudioQualityLow = 0x20;
// Apple Lossless, 'alac'.
inline constexpr std::uint32_t kAudioFormatAppleLossless = 0x616c6163;

// The recorder's callbacks. The shell implements none of them.
class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
};

// Records the microphone into one file. Recording runs on in the background
// after record() returns.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Prepares the recording, so that record() starts at once. Returns
    // whether it could.
    virtual bool prepareToRecord() = 0;

    virtual void setDelegate(AudioRecorderDelegate* delegate) = 0;

    // Starts or resumes recording. After stop() the file begins afresh; while
    // recording already, recording goes on. Returns whether it records.
    virtual bool record() = 0;

    // Ends the recording and closes the file.
    virtual void stop() = 0;

    virtual bool isRecording() const = 0;

    // A short description of the recorder, for the log.
    virtual std::string description() const = 0;
};

class AudioRecorderFactory {
public:
    virtual ~AudioRecorderFactory() = default;

    // A recorder that writes to the file URL `url` with `settings`. On
    // failure returns null and, when it can say why, stores the reason in
    // `*error` (left untouched otherwise). `error` may be null.
    virtual std::unique_ptr<AudioRecorder> initWithURLSettingsError(const base::URL& url, const base::RecorderSettings& settings, std::optional<base::Error>* error) = 0;
};

} // namespace platform
