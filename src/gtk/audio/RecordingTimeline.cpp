#include "gtk/audio/RecordingTimeline.h"

#include <algorithm>
#include <cmath>

namespace gtk {

namespace {

constexpr long double kNanosecondsPerSecond = 1e9L;

} // namespace

RecordingTimeline::RecordingTimeline(std::int64_t startNanoseconds, int rate)
    : m_start(startNanoseconds)
    , m_rate(rate)
{
}

std::int64_t RecordingTimeline::frameAt(std::int64_t nanoseconds) const
{
    long double seconds = static_cast<long double>(nanoseconds - m_start) / kNanosecondsPerSecond;
    return static_cast<std::int64_t>(std::llround(seconds * m_rate));
}

std::int64_t RecordingTimeline::nanosecondsOf(std::int64_t frames) const
{
    return static_cast<std::int64_t>(std::llround(static_cast<long double>(frames) * kNanosecondsPerSecond / m_rate));
}

RecordingTimeline::Placement RecordingTimeline::place(std::optional<std::int64_t> time, std::int64_t frames)
{
    Placement placement;
    if (complete() || frames <= 0)
        return placement;

    // Where the buffer begins on the timeline. The first buffer is placed
    // exactly, so that the start is cut to the frame; later ones follow on
    // unless they lie clearly apart.
    std::int64_t first = time ? frameAt(*time) : m_position;
    std::int64_t continuity = frameAt(m_start + kContinuityNanoseconds);
    if (m_placedAny && std::abs(first - m_position) <= continuity)
        first = m_position;

    if (first > m_position) {
        placement.silence = first - m_position;
    } else {
        // Before the start, or over what is there already.
        placement.skip = std::min(frames, m_position - first);
    }
    placement.take = frames - placement.skip;

    if (m_stopFrame) {
        std::int64_t room = std::max<std::int64_t>(0, *m_stopFrame - m_position);
        placement.silence = std::min(placement.silence, room);
        placement.take = std::min(placement.take, room - placement.silence);
    }
    m_position += placement.silence + placement.take;
    if (placement.take > 0)
        m_placedAny = true;
    return placement;
}

void RecordingTimeline::stopAt(std::int64_t stopNanoseconds)
{
    // A recording holds at least one frame, so that even one stopped at
    // once is a file that plays.
    m_stopFrame = std::max<std::int64_t>(1, frameAt(stopNanoseconds));
}

std::int64_t RecordingTimeline::fillToStop()
{
    if (!m_stopFrame || m_position >= *m_stopFrame)
        return 0;
    std::int64_t silence = *m_stopFrame - m_position;
    m_position = *m_stopFrame;
    return silence;
}

} // namespace gtk
