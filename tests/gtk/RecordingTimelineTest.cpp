// Where the microphone's buffers go on a recording's timeline: cut at the
// start and the stop, silence where the microphone sent nothing, jitter
// taken as it comes.

#include "gtk/audio/RecordingTimeline.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using gtk::RecordingTimeline;

namespace {

constexpr int kRate = 1000; // one frame a millisecond, for readable cases
constexpr std::int64_t kMillisecond = 1'000'000;
// A start other than zero, so that a mix-up of absolute times and times since the start would show
// in the results.
constexpr std::int64_t kStart = 5000 * kMillisecond;

struct Buffer {
    std::optional<std::int64_t> atMilliseconds; // from the start; nothing: unstamped
    std::int64_t frames;
};

// What place() should answer for a buffer: frames of silence to put before it, frames to cut from
// its front, and frames to take after that cut.
struct Expected {
    std::int64_t silence;
    std::int64_t skip;
    std::int64_t take;
};

struct Case {
    const char* name;
    std::vector<Buffer> buffers;
    std::vector<Expected> placements;
    // The length of the recording after the last buffer, which in each case is the sum of all
    // silence and all frames taken.
    std::int64_t position;
};

std::optional<std::int64_t> timeOf(const Buffer& buffer)
{
    if (!buffer.atMilliseconds)
        return std::nullopt;
    return kStart + *buffer.atMilliseconds * kMillisecond;
}

TEST(RecordingTimelineTest, BuffersArePlacedByTheirCaptureTimes)
{
    // A buffer is compared with the position reached so far. In the jitter case the second comes
    // at 25 with 10 frames in, 15 ms late, and the third at 5 with 20 in, 15 ms early; both just
    // follow on. The first buffer has no such tolerance: 7 ms after the start gives 7 frames of
    // silence. At 50 with 100 frames in, 50 of 80 are cut and 30 taken.
    const Case cases[] = {
        { "what was captured before the start is cut off to the frame", { { -30, 50 }, { 20, 50 } }, { { 0, 30, 20 }, { 0, 0, 50 } }, 70 },
        { "a first buffer after the start follows silence", { { 7, 10 }, { 17, 10 } }, { { 7, 0, 10 }, { 0, 0, 10 } }, 27 },
        { "jitter within 20 ms follows on", { { 0, 10 }, { 25, 10 }, { 5, 10 } }, { { 0, 0, 10 }, { 0, 0, 10 }, { 0, 0, 10 } }, 30 },
        { "a gap of the microphone becomes silence", { { 0, 10 }, { 110, 10 } }, { { 0, 0, 10 }, { 100, 0, 10 } }, 120 },
        { "a buffer that goes back over what is there is cut", { { 0, 100 }, { 50, 80 } }, { { 0, 0, 100 }, { 0, 50, 30 } }, 130 },
        { "a buffer wholly behind is dropped", { { 0, 100 }, { 10, 40 } }, { { 0, 0, 100 }, { 0, 40, 0 } }, 100 },
        { "an unstamped buffer follows on", { { 0, 10 }, { std::nullopt, 10 } }, { { 0, 0, 10 }, { 0, 0, 10 } }, 20 },
        { "an unstamped first buffer starts the recording", { { std::nullopt, 10 } }, { { 0, 0, 10 } }, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a timeline of its own, since place() moves the position and the answers
        // depend on the order of calls.
        RecordingTimeline timeline(kStart, kRate);
        ASSERT_EQ(c.buffers.size(), c.placements.size());
        for (std::size_t i = 0; i < c.buffers.size(); ++i) {
            SCOPED_TRACE("buffer " + std::to_string(i));
            RecordingTimeline::Placement placement = timeline.place(timeOf(c.buffers[i]), c.buffers[i].frames);
            EXPECT_EQ(placement.silence, c.placements[i].silence);
            EXPECT_EQ(placement.skip, c.placements[i].skip);
            EXPECT_EQ(placement.take, c.placements[i].take);
        }
        EXPECT_EQ(timeline.position(), c.position);
        EXPECT_FALSE(timeline.complete());
    }
}

TEST(RecordingTimelineTest, TheStopCutsTheLastBufferAndEndsTheRecording)
{
    RecordingTimeline timeline(kStart, kRate);
    timeline.place(kStart, 40);
    timeline.stopAt(kStart + 100 * kMillisecond);
    EXPECT_TRUE(timeline.stopped());
    // Stopped only means that the end is known. The timeline is complete when its frames reach
    // that end, here frame 100 with 40 in.
    EXPECT_FALSE(timeline.complete());

    RecordingTimeline::Placement placement = timeline.place(kStart + 40 * kMillisecond, 100);
    // The buffer covers frames 40 to 140, and the stop at 100 leaves 60 of them.
    EXPECT_EQ(placement.take, 60);
    EXPECT_TRUE(timeline.complete());
    EXPECT_EQ(timeline.position(), 100);
    // Nothing more goes in.
    placement = timeline.place(kStart + 100 * kMillisecond, 10);
    EXPECT_EQ(placement.silence + placement.take, 0);
    EXPECT_EQ(timeline.fillToStop(), 0);
}

TEST(RecordingTimelineTest, WhatTheMicrophoneHasNotSentByTheStopIsSilence)
{
    RecordingTimeline timeline(kStart, kRate);
    timeline.place(kStart, 40);
    timeline.stopAt(kStart + 250 * kMillisecond);
    // The stop lies at frame 250 and 40 frames are in, so 210 are missing.
    EXPECT_EQ(timeline.fillToStop(), 210);
    EXPECT_TRUE(timeline.complete());

    // A microphone that sent nothing at all: the whole recording is silent.
    RecordingTimeline quiet(kStart, kRate);
    quiet.stopAt(kStart + 2000 * kMillisecond);
    EXPECT_EQ(quiet.fillToStop(), 2000);

    // A gap that reaches past the stop is silence up to the stop only.
    RecordingTimeline gap(kStart, kRate);
    gap.place(kStart, 10);
    gap.stopAt(kStart + 50 * kMillisecond);
    RecordingTimeline::Placement placement = gap.place(kStart + 80 * kMillisecond, 10);
    // The gap runs from frame 10 to 80, but the stop at 50 limits the silence to 40 frames. The
    // buffer itself begins after the stop, so nothing of it is taken.
    EXPECT_EQ(placement.silence, 40);
    EXPECT_EQ(placement.take, 0);
    EXPECT_TRUE(gap.complete());
}

TEST(RecordingTimelineTest, ARecordingStoppedAtOnceHoldsOneFrame)
{
    RecordingTimeline timeline(kStart, kRate);
    timeline.stopAt(kStart);
    // A stop at the start, or before it as below, would leave no frames; the timeline still yields
    // one, so a recording is never empty.
    EXPECT_EQ(timeline.fillToStop(), 1);
    RecordingTimeline before(kStart, kRate);
    before.stopAt(kStart - 10 * kMillisecond);
    EXPECT_EQ(before.fillToStop(), 1);
}

TEST(RecordingTimelineTest, FramesAndTimesAtTheRecordingsRate)
{
    RecordingTimeline timeline(kStart, 44100);
    EXPECT_EQ(timeline.frameAt(kStart + 1'000'000'000), 44100);
    // Times before the start give negative frames: half a second at 44100 frames a second is
    // -22050.
    EXPECT_EQ(timeline.frameAt(kStart - 500'000'000), -22050);
    // 441 frames are a hundredth of a second at this rate, or 10,000,000 nanoseconds.
    EXPECT_EQ(timeline.nanosecondsOf(441), 10'000'000);
    // An hour in, still to the frame.
    EXPECT_EQ(timeline.frameAt(kStart + 3600LL * 1'000'000'000), 3600LL * 44100);
}

} // namespace
