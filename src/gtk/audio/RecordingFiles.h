#pragma once

// The files of a recording. A recording is written into a file of its own
// beside the recording file, named after it with ".partial-" and six
// letters, and takes the recording file's name (replacing the last
// recording) only once it is finished and plays: a recording that fails or
// is cut short never destroys the one before, and nothing that claims to be
// a recording is ever left half written.
//
// FIXME: a partial file that a crashed run left behind stays in the folder;
// nothing removes it yet.

#include "base/Error.h"

#include <optional>
#include <string>

namespace gtk {

// A new, empty file beside `recordingPath` for a recording to be written
// into; nothing, with the reason in `*error`, when the folder does not take
// one (missing, not a folder, read-only, full).
std::optional<std::string> createPartialRecording(const std::string& recordingPath, base::Error* error);

// Whether the folder of `recordingPath` takes a recording: a partial file
// can be made there and written to, and is removed again.
std::optional<base::Error> checkRecordingFolder(const std::string& recordingPath);

// Gives the finished recording at `partialPath` the name `recordingPath`,
// replacing what was there. Returns why it could not (the partial file is
// then removed).
std::optional<base::Error> commitRecording(const std::string& partialPath, const std::string& recordingPath);

// Removes an unfinished recording.
void discardRecording(const std::string& partialPath);

} // namespace gtk
