#pragma once

// A take of the GStreamer recorder (GstAudioRecorder.h), shared by the
// recorder's source files.

#include "gtk/audio/GstAudioRecorder.h"
#include "gtk/audio/GstMicrophone.h"
#include "gtk/audio/GstRecordingWriter.h"
#include "gtk/audio/RecordingTimeline.h"

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace gtk {

// One recording under way: its timeline, on which the microphone's buffers
// are placed as they come (on the microphone's streaming thread), and the
// writer of its partial file.
class GstAudioRecorder::Take final : public GstMicrophone::Listener {
public:
    Take(std::unique_ptr<GstRecordingWriter> writer, GstClockTime start, std::uint64_t number)
        : m_writer(std::move(writer))
        , m_timeline(static_cast<std::int64_t>(start), m_writer->rate())
        , m_number(number)
    {
    }

    void microphoneCaptured(GstBuffer* buffer, std::optional<GstClockTime> time) override
    {
        std::lock_guard lock(m_lock);
        if (m_ended)
            return;
        std::int64_t frames = static_cast<std::int64_t>(gst_buffer_get_size(buffer)) / m_writer->bytesPerFrame();
        std::int64_t at = m_timeline.position();
        RecordingTimeline::Placement placement = m_timeline.place(time ? std::optional<std::int64_t>(static_cast<std::int64_t>(*time)) : std::nullopt, frames);
        m_writer->pushSilence(placement.silence, at);
        m_writer->push(buffer, placement.skip, placement.take, at + placement.silence);
        if (m_timeline.complete())
            endLocked();
    }

    // The recording ends at `time`; it is complete once the microphone has
    // delivered the sound up to then.
    void stopAt(GstClockTime time)
    {
        std::lock_guard lock(m_lock);
        if (m_ended)
            return;
        m_timeline.stopAt(static_cast<std::int64_t>(time));
        if (m_timeline.complete())
            endLocked();
    }

    bool waitUntilComplete(GstClockTime timeout)
    {
        std::unique_lock lock(m_lock);
        return m_endedCondition.wait_for(lock, std::chrono::nanoseconds(timeout), [&] { return m_ended; });
    }

    // Ends the recording at its stop with silence for what the microphone
    // has not delivered; returns how many frames that is.
    std::int64_t completeWithSilence()
    {
        std::lock_guard lock(m_lock);
        if (m_ended)
            return 0;
        std::int64_t at = m_timeline.position();
        std::int64_t silence = m_timeline.fillToStop();
        m_writer->pushSilence(silence, at);
        endLocked();
        return silence;
    }

    // Ends the recording with what it holds (the microphone failed).
    void endHere()
    {
        std::lock_guard lock(m_lock);
        if (!m_ended)
            endLocked();
    }

    // Takes nothing more (the file cannot be written).
    void abandon()
    {
        std::lock_guard lock(m_lock);
        m_ended = true;
    }

    std::int64_t frames()
    {
        std::lock_guard lock(m_lock);
        return m_timeline.position();
    }

    GstRecordingWriter& writer() { return *m_writer; }
    std::uint64_t number() const { return m_number; }

private:
    void endLocked()
    {
        m_ended = true;
        m_writer->endOfStream();
        m_endedCondition.notify_all();
    }

    std::unique_ptr<GstRecordingWriter> m_writer;
    std::mutex m_lock;
    std::condition_variable m_endedCondition;
    RecordingTimeline m_timeline;
    bool m_ended = false;
    std::uint64_t m_number;
};

} // namespace gtk
