#pragma once

// The timeline of one recording, in frames (one sample of every channel):
// frame 0 is the moment the recording started and the last frame the moment
// it stopped. The microphone's buffers are placed on it by their capture
// times: what was captured before the start or after the stop is cut off,
// and where the microphone delivered nothing (a sound server that has not
// started sending yet, or that skipped) the recording holds silence, so
// that the file always lasts exactly from start to stop.
//
// Times are nanoseconds of one clock, the capture pipeline's running time.

#include <cstdint>
#include <optional>

namespace gtk {

class RecordingTimeline {
public:
    // Capture times within this distance of where the previous buffer
    // ended count as following on: sources stamp their buffers with some
    // jitter, and neither a fill nor a cut is wanted for that.
    static constexpr std::int64_t kContinuityNanoseconds = 20'000'000;

    RecordingTimeline(std::int64_t startNanoseconds, int rate);

    // What to do with a buffer of `frames` frames captured at `time`
    // (nothing: its time is unknown, and it follows on): write `silence`
    // frames, then the buffer's frames from `skip` on, `take` of them.
    struct Placement {
        std::int64_t silence = 0;
        std::int64_t skip = 0;
        std::int64_t take = 0;
    };
    // Places the buffer and moves past what it adds.
    Placement place(std::optional<std::int64_t> time, std::int64_t frames);

    // The recording ends at `stopNanoseconds`; later buffers are cut there.
    void stopAt(std::int64_t stopNanoseconds);
    bool stopped() const { return m_stopFrame.has_value(); }
    // The recording has all its frames up to the stop.
    bool complete() const { return m_stopFrame && m_position >= *m_stopFrame; }
    // The silence that completes the recording up to the stop, and moves
    // there: what the microphone has not delivered by the time the
    // recording must end.
    std::int64_t fillToStop();

    // Frames written so far.
    std::int64_t position() const { return m_position; }
    // The frame at `nanoseconds` (negative before the start).
    std::int64_t frameAt(std::int64_t nanoseconds) const;
    std::int64_t nanosecondsOf(std::int64_t frames) const;

private:
    std::int64_t m_start;
    int m_rate;
    std::int64_t m_position = 0;
    bool m_placedAny = false;
    std::optional<std::int64_t> m_stopFrame;
};

} // namespace gtk
