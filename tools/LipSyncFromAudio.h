#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool {

// A lip-sync track made from a voice recording.
struct VoiceTrack {
    // One mouth code per frame (see lipsync/MouthCodes.h).
    std::vector<std::uint8_t> codes;
    // How long the recording is.
    double seconds = 0;
};

// The track for the recording at `path` (any file libsndfile reads: WAV,
// FLAC, Ogg and others, at any rate, with any number of channels, which are
// mixed down), at `framesPerSecond`. Nothing, with the reason in `error`,
// when there is no such file, it is not audio, it holds no samples, or its
// track would be longer than a track can be.
std::optional<VoiceTrack> lipSyncFromAudio(const std::string& path, double framesPerSecond, std::string& error);

} // namespace tool
