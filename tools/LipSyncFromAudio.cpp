#include "LipSyncFromAudio.h"

#include "lipsync/FrameLoudness.h"
#include "lipsync/LipSync.h"
#include "lipsync/MouthCodes.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace tool {

namespace {

struct CloseSoundFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

// Refuses a recording whose track would hold more codes than a track can.
bool fitsATrack(std::int64_t sampleFrames, double sampleRate, double framesPerSecond, std::string& error)
{
    std::int64_t frames = lipsync::trackFrameCount(sampleFrames, sampleRate, framesPerSecond);
    if (frames <= lipsync::kMaximumCodes)
        return true;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", framesPerSecond);
    error = seconds(static_cast<double>(sampleFrames) / sampleRate) + " of sound make " + std::to_string(frames) + " frames at "
        + rate + " a second, but a track holds at most " + std::to_string(lipsync::kMaximumCodes) + " ("
        + seconds(lipsync::kMaximumCodes / framesPerSecond) + ")";
    return false;
}

} // namespace

std::optional<VoiceTrack> lipSyncFromAudio(const std::string& path, double framesPerSecond, std::string& error)
{
    std::error_code ignored;
    std::filesystem::file_status status = std::filesystem::status(path, ignored);
    if (!std::filesystem::exists(status)) {
        error = "no such file";
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        error = "a folder, not an audio file";
        return std::nullopt;
    }

    SF_INFO info {};
    std::unique_ptr<SNDFILE, CloseSoundFile> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        error = std::string("not an audio file that libsndfile can read (") + sf_strerror(nullptr) + ")";
        return std::nullopt;
    }
    if (info.frames <= 0 || info.channels < 1 || info.samplerate < 1) {
        error = "holds no samples";
        return std::nullopt;
    }
    // Refused before reading, so that a long recording is not read in vain.
    auto sampleRate = static_cast<double>(info.samplerate);
    if (!fitsATrack(info.frames, sampleRate, framesPerSecond, error))
        return std::nullopt;

    lipsync::FrameLoudness loudness(sampleRate, info.channels, framesPerSecond);
    constexpr sf_count_t kChunkFrames = 8192;
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(info.channels));
    for (;;) {
        sf_count_t read = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
        if (read <= 0)
            break;
        loudness.add(std::span<const float>(chunk.data(), static_cast<std::size_t>(read) * static_cast<std::size_t>(info.channels)));
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = std::string("cannot be read to its end (") + sf_strerror(file.get()) + ")";
        return std::nullopt;
    }
    // The header's length may have promised more than the file holds.
    if (loudness.sampleFrames() == 0) {
        error = "holds no samples";
        return std::nullopt;
    }
    if (!fitsATrack(loudness.sampleFrames(), sampleRate, framesPerSecond, error))
        return std::nullopt;

    std::vector<double> levels = loudness.levels();
    return VoiceTrack { lipsync::mouthCodes(levels, framesPerSecond), static_cast<double>(loudness.sampleFrames()) / sampleRate };
}

} // namespace tool
