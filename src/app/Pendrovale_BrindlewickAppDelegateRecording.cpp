#include "app/Pendrovale_BrindlewickAppDelegate.h"

#include "posix/Files.h"

using namespace base;
using namespace platform;
using namespace posix;

namespace {

// The one recording file, without extension, directly in the temporary
// directory. Start, playback and discard all use this path.
constexpr const char* kRecordingFileName = "ORBA-1-2ND-2019";

constexpr const char* kMicrophoneAlertMessage = "Failed to get access to microphone!";
constexpr const char* kMicrophoneAlertInformative = "Please make sure your microphone is connected. This Pendrovale app can't make recordings unless you grant permission for access to your microphone. Please go to Security & Privacy Preferences of your computer and grant this permission.";

// "%@" prints an absent object as "(null)".
constexpr const char* kNilDescription = "(null)";

std::string recordingFilePath()
{
    return temporaryDirectory() + kRecordingFileName;
}

} // namespace

// Mono 44.1 kHz Apple Lossless at the low quality level, in this order.
// The bit-rate value is sixteen, as the recorder has always been given it.
RecorderSettings recorderSettings()
{
    RecorderSettings settings;
    settings.set(AVEncoderAudioQualityKey, std::int32_t { AVAudioQualityLow });
    settings.set(AVEncoderBitRateKey, std::int32_t { 16 });
    settings.set(AVNumberOfChannelsKey, std::int32_t { 1 });
    settings.set(AVSampleRateKey, 44100.0f);
    settings.set(AVFormatIDKey, std::uint32_t { kAudioFormatAppleLossless });
    return settings;
}

std::int32_t Pendrovale_BrindlewickAppDelegate::StartRecording()
{
    return doRecord();
}

std::int32_t Pendrovale_BrindlewickAppDelegate::doRecord()
{
    std::string path = recordingFilePath();
    URL url = URL::fileURLWithPath(path);

    // The recorder is made on the first start and kept for the whole run;
    // while there is none, every start tries again.
    if (!_audioRecorder) {
        RecorderSettings settings = recorderSettings();
        _audioRecorder = m_platform.audioRecorders.initWithURLSettingsError(url, settings, &recorderError);
        if (_audioRecorder)
            _audioRecorder->prepareToRecord();
    }

    // The controller implements none of the recorder's callbacks.
    if (_audioRecorder)
        _audioRecorder->setDelegate(this);

    // A creation error is never cleared, so once one has been reported every
    // later start reports it again instead of recording.
    if (!_audioRecorder || recorderError) {
        std::unique_ptr<Alert> alert = m_platform.alerts.createAlert();
        alert->setAlertStyle(AlertStyle::Warning);
        alert->setMessageText(kMicrophoneAlertMessage);
        alert->setInformativeText(kMicrophoneAlertInformative);
        alert->addButtonWithTitle("OK");
        alert->runModal();
        m_platform.log.log(std::string("Failure, recorder = ") + (_audioRecorder ? _audioRecorder->description() : kNilDescription));
        m_platform.log.log(std::string("Error = ") + (recorderError ? recorderError->description() : kNilDescription));
    } else {
        _audioRecorder->record();
    }

    // Set after a failed start too, so that the following stop is accepted.
    gIsRecording = 1;
    return 0;
}

std::int32_t Pendrovale_BrindlewickAppDelegate::StopRecording()
{
    if (gIsRecording == 0)
        return 0;
    if (_audioRecorder)
        _audioRecorder->stop();
    gIsRecording = 0;
    return 0;
}

std::int32_t Pendrovale_BrindlewickAppDelegate::PlayRecording()
{
    std::string path = recordingFilePath();
    // The sound this replaces is not stopped: handing it back to the sound
    // layer lets a running playback go on to its end.
    sound = m_platform.sounds.initWithContentsOfFile(path, true);
    if (sound)
        sound->play();
    return 0;
}

std::int32_t Pendrovale_BrindlewickAppDelegate::StopPlayRecording()
{
    if (sound && sound->isPlaying())
        sound->stop();
    return 0;
}

void Pendrovale_BrindlewickAppDelegate::ResetRecording()
{
    std::string path = recordingFilePath();
    // A removal that fails is not reported.
    if (fileExistsAtPath(path))
        removeItemAtPath(path);
}
