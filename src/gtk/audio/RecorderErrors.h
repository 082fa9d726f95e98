#pragma once

// The errors of the GStreamer recorder.

#include "base/Error.h"

#include <string>

namespace gtk {

// The domain of the errors that the recorder finds itself, before GStreamer
// has said anything, and their codes. What GStreamer reports keeps
// GStreamer's domain and code.
inline constexpr const char* kRecorderErrorDomain = "BrindlewickAudioRecorderErrorDomain";

// The domain of errors from the file system, with errno as the code.
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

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

inline base::Error recorderError(RecorderErrorCode code, const std::string& text)
{
    return base::Error { kRecorderErrorDomain, static_cast<int>(code), text };
}

// An error of the file system: `what`, then the text of `code` (an errno).
base::Error posixError(int code, const std::string& what);

} // namespace gtk
