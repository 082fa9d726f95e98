#include "lipsync/FrameLoudness.h"

#include <algorithm>
#include <cmath>

namespace lipsync {

std::int64_t trackFrameCount(std::int64_t sampleFrames, double sampleRate, double framesPerSecond)
{
    // With whole rates the product and the quotient are exact or fall well
    // clear of a whole number, so the rounding up is exact too.
    double frames = std::ceil(static_cast<double>(sampleFrames) * framesPerSecond / sampleRate);
    // Far more than any track holds, whatever a file's header claims.
    constexpr double kMost = 1e15;
    return frames < kMost ? static_cast<std::int64_t>(frames) : static_cast<std::int64_t>(kMost);
}

FrameLoudness::FrameLoudness(double sampleRate, int channels, double framesPerSecond)
    : m_sampleRate(sampleRate)
    , m_channels(std::max(channels, 1))
    , m_framesPerSecond(framesPerSecond)
    , m_nextFrameStart(frameStart(1))
{
}

std::int64_t FrameLoudness::frameStart(std::int64_t frame) const
{
    // The first sample whose time i / rate is at or after the frame's start.
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(frame) * m_sampleRate / m_framesPerSecond));
}

double FrameLoudness::level(const Sums& sums)
{
    double count = static_cast<double>(sums.count);
    double mean = sums.sum / count;
    double variance = sums.squares / count - mean * mean;
    if (!(variance > 0))
        return kSilentLevel;
    // 10 log10 of the mean square is 20 log10 of the RMS.
    return 10 * std::log10(variance);
}

void FrameLoudness::closeFrame(std::vector<double>& levels, const Sums& sums)
{
    if (sums.count > 0)
        levels.push_back(level(sums));
    else
        levels.push_back(levels.empty() ? kSilentLevel : levels.back());
}

void FrameLoudness::add(std::span<const float> interleaved)
{
    auto channels = static_cast<std::size_t>(m_channels);
    std::size_t whole = interleaved.size() / channels * channels;
    for (std::size_t i = 0; i < whole; i += channels) {
        while (m_sampleIndex >= m_nextFrameStart) {
            closeFrame(m_levels, m_current);
            m_current = Sums {};
            m_nextFrameStart = frameStart(static_cast<std::int64_t>(m_levels.size()) + 1);
        }
        double mono = 0;
        for (std::size_t c = 0; c < channels; ++c)
            mono += interleaved[i + c];
        mono /= static_cast<double>(channels);
        m_current.sum += mono;
        m_current.squares += mono * mono;
        ++m_current.count;
        ++m_sampleIndex;
    }
}

std::vector<double> FrameLoudness::levels() const
{
    std::vector<double> levels = m_levels;
    if (m_sampleIndex == 0)
        return levels;
    closeFrame(levels, m_current);
    auto count = static_cast<std::size_t>(trackFrameCount(m_sampleIndex, m_sampleRate, m_framesPerSecond));
    while (levels.size() < count)
        closeFrame(levels, Sums {});
    levels.resize(count);
    return levels;
}

} // namespace lipsync
