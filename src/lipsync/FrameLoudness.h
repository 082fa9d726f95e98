#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace lipsync {

// The level of a frame that holds no sound at all.
inline constexpr double kSilentLevel = -std::numeric_limits<double>::infinity();

// The number of track frames at `framesPerSecond` that `sampleFrames`
// samples at `sampleRate` span: the duration times the frame rate, rounded
// up, so that the last, partly covered frame counts. At most 10^15.
std::int64_t trackFrameCount(std::int64_t sampleFrames, double sampleRate, double framesPerSecond);

// The loudness of a recording, track frame by track frame. Track frame k
// covers the time [k / framesPerSecond, (k + 1) / framesPerSecond), so
// sample i (at time i / sampleRate) belongs to the frame in which its time
// falls. The recording comes in pieces of any size, in order, so that a long
// one need not be held in memory.
//
// A frame's level is its RMS in dBFS (20 log10 of the RMS, full scale 1.0: a
// full-scale sine is about -3 dBFS), taken after the channels are mixed
// down to their mean and after the frame's own mean is taken off, so that a
// recording with a DC offset still has silent frames. A frame in which
// every sample is equal has kSilentLevel.
class FrameLoudness {
public:
    // `channels` interleaved samples per sample frame, `sampleRate` sample
    // frames a second; both rates positive, `channels` at least 1.
    FrameLoudness(double sampleRate, int channels, double framesPerSecond);

    // The next samples, interleaved: a whole number of sample frames (a
    // trailing part of a sample frame is ignored).
    void add(std::span<const float> interleaved);

    // How many sample frames have been added.
    std::int64_t sampleFrames() const { return m_sampleIndex; }

    // The level of every track frame of what has been added:
    // trackFrameCount(sampleFrames()) of them. A frame in which no sample's
    // time falls (where the recording ends inside the span of its last
    // sample, or where the sample rate is below the frame rate) takes the
    // level of the frame before it.
    std::vector<double> levels() const;

private:
    struct Sums {
        double sum = 0;
        double squares = 0;
        std::int64_t count = 0;
    };

    std::int64_t frameStart(std::int64_t frame) const;
    static double level(const Sums&);
    static void closeFrame(std::vector<double>& levels, const Sums&);

    double m_sampleRate;
    int m_channels;
    double m_framesPerSecond;
    std::int64_t m_sampleIndex = 0;
    // The first sample of the frame after the one being summed.
    std::int64_t m_nextFrameStart;
    Sums m_current;
    std::vector<double> m_levels;
};

} // namespace lipsync
