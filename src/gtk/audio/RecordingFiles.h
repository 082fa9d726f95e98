#pragma once

// The files of a recording. A recording is written into a file of its own
// beside the recording file, named after it with ".partial-" and six
// letters, and takes the recording file's name (replacing the last
// recording) only once it is finished and plays: a recording that fails or
// is cut short never destroys the one before, and nothing that claims to be
// a recording is ever left half written.
//
// A partial file is held under an exclusive flock() for as long as its
// recording is written (across processes: another run of the shell may be
// recording beside us). A partial file that nobody holds any more was left
// by a run that crashed or was killed, and is removed by the next start.

#include "base/Error.h"

#include <chrono>
#include <optional>
#include <string>

namespace gtk {

// A new, empty file beside `recordingPath` for a recording to be written
// into, locked until the object goes away (which leaves the file where it
// is: commitRecording() or discardRecording() say what becomes of it).
class PartialRecording {
public:
    // Nothing, with the reason in `*error`, when the folder does not take
    // a file (missing, not a folder, read-only, full).
    static std::optional<PartialRecording> create(const std::string& recordingPath, base::Error* error);

    PartialRecording(PartialRecording&& other) noexcept;
    PartialRecording& operator=(PartialRecording&& other) noexcept;
    PartialRecording(const PartialRecording&) = delete;
    PartialRecording& operator=(const PartialRecording&) = delete;
    ~PartialRecording();

    const std::string& path() const { return m_path; }

private:
    PartialRecording(std::string path, int lock);

    std::string m_path;
    int m_lock { -1 };
};

// How long a partial file nobody holds must have been left alone before it
// counts as abandoned: it is locked the moment it is made, so this only
// covers that moment and clocks that disagree a little.
constexpr std::chrono::seconds kAbandonedRecordingAge { 60 };

// Removes the partial files beside `recordingPath` that no run holds any
// more and that were not changed for `minimumAge`: only regular files of
// this user, named exactly as PartialRecording names them. Returns how many
// were removed.
int removeAbandonedRecordings(const std::string& recordingPath, std::chrono::seconds minimumAge = kAbandonedRecordingAge);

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
