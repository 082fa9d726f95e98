#include "lipsync/MouthCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <list>

namespace lipsync {

namespace {

// Below this a frame is silence or background noise, however quiet the
// voice is: a recording's noise floor is some -60 dBFS, while a voice
// recorded at a sensible level peaks around -20 to -10 dBFS RMS.
constexpr double kFloorDbfs = -50;
// The voice's loud level is the level that this share of its sounding
// frames stay at or under: the loud vowels, not one click or pop, which
// would make the rest of the voice look quiet.
constexpr double kLoudShare = 0.9;
// Measured over a frame (1/12 s), speech spans some 25 dB from its loud
// vowels down to its soft consonants; below that is breath, reverberation
// and the tail of a pause, which keep the mouth shut.
constexpr double kRangeDb = 25;
// Five open shapes over that range, 5 dB a shape: within 5 dB of the loud
// level is the widest. (With 6 dB steps, a synthetic voice's frames were
// nearly all at the widest shape.)
constexpr double kStepDb = 5;
// How far past a boundary the level must go to change the code, so that a
// level that wavers on a boundary holds one shape.
constexpr double kHysteresisDb = 2;
// The shortest time a shape is shown; a syllable takes some 1/5 s, so a
// shape held 1/8 s still follows the syllables while a single frame's
// flicker of the mouth goes.
constexpr double kShortestShapeSeconds = 0.125;

constexpr double kSilentPosition = -std::numeric_limits<double>::infinity();

int clampedCode(double position)
{
    if (!(position >= 0)) // negative, -infinity
        return kClosedMouth;
    if (position >= kWidestMouth)
        return kWidestMouth;
    return static_cast<int>(position);
}

struct Run {
    int code;
    std::size_t length;
};

enum class ShortRuns {
    Open,
    All,
};

// Runs shorter than `shortest` frames (open ones only, or all) take the
// code of the neighbouring run whose code is nearest (on a tie the longer
// run, then the earlier), until none is left; the closed runs at both ends
// stay.
void mergeShortRuns(std::list<Run>& runs, std::size_t shortest, ShortRuns which)
{
    auto kept = [&](std::list<Run>::iterator run) {
        if (run->length >= shortest || (which == ShortRuns::Open && run->code == kClosedMouth))
            return true;
        bool end = run == runs.begin() || std::next(run) == runs.end();
        return end && run->code == kClosedMouth;
    };
    auto run = runs.begin();
    while (run != runs.end()) {
        if (runs.size() < 2 || kept(run)) {
            ++run;
            continue;
        }
        auto before = run == runs.begin() ? runs.end() : std::prev(run);
        auto after = std::next(run);
        auto into = before;
        if (before == runs.end()) {
            into = after;
        } else if (after != runs.end()) {
            int toBefore = std::abs(before->code - run->code);
            int toAfter = std::abs(after->code - run->code);
            if (toAfter < toBefore || (toAfter == toBefore && after->length > before->length))
                into = after;
        }
        into->length += run->length;
        runs.erase(run);
        // Where the two neighbours now meet with one code they become one run.
        if (before != runs.end() && after != runs.end() && before->code == after->code) {
            before->length += after->length;
            runs.erase(after);
            into = before;
        }
        // The grown run, and the one before it, may now pass or fail anew.
        run = into == runs.begin() ? into : std::prev(into);
    }
}

} // namespace

std::vector<std::uint8_t> mouthCodes(std::span<const double> levels, double framesPerSecond)
{
    std::vector<double> sounding;
    for (double level : levels) {
        if (level > kFloorDbfs)
            sounding.push_back(level);
    }
    std::vector<std::uint8_t> codes(levels.size(), kClosedMouth);
    if (sounding.empty())
        return codes;
    auto loudIndex = static_cast<std::size_t>(kLoudShare * static_cast<double>(sounding.size() - 1));
    std::nth_element(sounding.begin(), sounding.begin() + static_cast<std::ptrdiff_t>(loudIndex), sounding.end());
    double loud = sounding[loudIndex];

    // A frame's place on the code scale: 1 at L - kRangeDb, one more each
    // kStepDb. The code is its whole part, changed only when the place
    // moves kHysteresisDb past the next boundary.
    const double hysteresis = kHysteresisDb / kStepDb;
    int code = kClosedMouth;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        double position = levels[i] > kFloorDbfs ? (levels[i] - (loud - kRangeDb)) / kStepDb + 1 : kSilentPosition;
        int up = clampedCode(std::floor(position - hysteresis));
        int down = clampedCode(std::floor(position + hysteresis));
        if (up > code)
            code = up;
        else if (down < code)
            code = down;
        codes[i] = static_cast<std::uint8_t>(code);
    }

    std::list<Run> runs;
    for (std::uint8_t c : codes) {
        if (runs.empty() || runs.back().code != c)
            runs.push_back(Run { c, 0 });
        ++runs.back().length;
    }
    auto shortest = static_cast<std::size_t>(std::max(1.0, std::ceil(kShortestShapeSeconds * framesPerSecond)));
    // The short open runs go first, so that a short pause between two
    // words, where the mouth closes, is not taken into a short shape beside
    // it; a closed run still too short then goes too.
    mergeShortRuns(runs, shortest, ShortRuns::Open);
    mergeShortRuns(runs, shortest, ShortRuns::All);
    std::size_t i = 0;
    for (const Run& run : runs) {
        std::fill_n(codes.begin() + static_cast<std::ptrdiff_t>(i), run.length, static_cast<std::uint8_t>(run.code));
        i += run.length;
    }
    return codes;
}

} // namespace lipsync
