#pragma once

#include "URL.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// One setting's value: the number kinds the recorder settings use.
using SettingValue = std::variant<std::int32_t, float, std::uint32_t>;

// Recorder settings in the order they were given.
class RecorderSettings {
public:
    void set(std::string key, SettingValue value) { m_entries.emplace_back(std::move(key), value); }
    const std::vector<std::pair<std::string, SettingValue>>& entries() const { return m_entries; }
    const SettingValue* find(const std::string& key) const
    {
        for (const auto& [entryKey, value] : m_entries) {
            if (entryKey == key)
                return &value;
        }
        return nullptr;
    }
    // "{key = value; ...}" in order, for the log.
    std::string description() const;

private:
    std::vector<std::pair<std::string, SettingValue>> m_entries;
};

// Why something failed.
struct Error {
    std::string domain;
    int code = 0;
    std::string localizedDescription;

    // "Error Domain=<domain> Code=<code> \"<description>\"", for the log.
    std::string description() const;
};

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

    // Creates the file and prepares the recording. Returns whether it could.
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
    virtual std::unique_ptr<AudioRecorder> initWithURLSettingsError(const URL& url, const RecorderSettings& settings, std::optional<Error>* error) = 0;
};

} // namespace platform
