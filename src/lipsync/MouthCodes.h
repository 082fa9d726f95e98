#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lipsync {

// The codes of a track made from a voice: 0 is a closed mouth, and the codes
// rise with the voice's loudness up to the widest shape.
inline constexpr std::uint8_t kClosedMouth = 0;
inline constexpr std::uint8_t kWidestMouth = 5;

// One mouth code per track frame for a voice whose frames have `levels`
// (dBFS, as FrameLoudness measures them), at `framesPerSecond`.
//
// Levels count against the voice's own loud level L: the level that nine in
// ten of its sounding frames (those above -50 dBFS) stay at or under. A
// frame below -50 dBFS, or more than 25 dB below L, is closed (0); from
// there each 5 dB opens the mouth one code further:
//
//   code 0   below L - 25 dB, or below -50 dBFS
//   code 1   from L - 25 dB
//   code 2   from L - 20 dB
//   code 3   from L - 15 dB
//   code 4   from L - 10 dB
//   code 5   from L - 5 dB
//
// A code changes only when the level goes 2 dB past the boundary it
// crosses (the mouth opens at L - 23 dB and closes below L - 27 dB), and a
// shape lasts at least 1/8 s (2 frames at 12 frames a second): a shorter run
// of one code takes the code of its neighbour nearest to it, open runs
// before closed ones (so that a pause between words stays closed where it
// can). The closed runs at both ends are kept as they are, so that the
// silence before and after the voice is closed whatever its length.
std::vector<std::uint8_t> mouthCodes(std::span<const double> levels, double framesPerSecond);

} // namespace lipsync
