// What becomes of a take's file once the take ends: it is waited for,
// finished in the background when that takes long, and then kept in place
// of the last recording or discarded; and, when the recorder goes, the
// files still being finished.

#include "gtk/audio/GstAudioRecorder.h"

#include "gtk/audio/GstAudioRecorderTake.h"
#include "gtk/audio/GstRecordingWriter.h"
#include "gtk/audio/GstSupport.h"
#include "gtk/audio/RecorderLogText.h"
#include "gtk/audio/RecordingFiles.h"

#include <algorithm>

namespace gtk {

namespace {

// How long stop() waits for the muxer to finish the file; a longer finish
// goes on in the background. The muxer writes the index of even a long
// recording in a few milliseconds; a file system that stalls takes longer.
constexpr GstClockTime kFinishTimeout = 2 * GST_SECOND;

} // namespace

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

} // namespace gtk
