// Lip-sync tracks made from voice recordings: the loudness of each track
// frame, the mouth codes made from it, and `brindlewick-tool lipsync
// --from-audio` on recordings that the tests write with libsndfile.

#include "ToolRunner.h"
#include "lipsync/FrameLoudness.h"
#include "lipsync/MouthCodes.h"
#include "support/Files.h"
#include "support/Subprocess.h"
#include "support/TemporaryDirectory.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#ifndef BRINDLEWICK_TOOL_PATH
#error "BRINDLEWICK_TOOL_PATH must name the built brindlewick-tool"
#endif

namespace fs = std::filesystem;

namespace {

// The codes as digits, one a frame: "0005555000".
std::string digits(const std::vector<std::uint8_t>& codes)
{
    std::string text;
    for (std::uint8_t code : codes)
        text += static_cast<char>('0' + code);
    return text;
}

std::string repeated(std::size_t count, char c) { return std::string(count, c); }

double amplitudeOfDecibels(double decibels) { return std::pow(10.0, decibels / 20); }

// ---------------------------------------------------------------------------
// The loudness of each track frame.

std::vector<double> levelsOf(const std::vector<float>& interleaved, double rate, int channels, double fps = 12)
{
    lipsync::FrameLoudness loudness(rate, channels, fps);
    loudness.add(interleaved);
    return loudness.levels();
}

std::vector<float> sine(std::size_t count, double rate, double frequency, double amplitude)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return samples;
}

TEST(FrameLoudnessTest, TheFramesAreTheDurationTimesTheRateRoundedUp)
{
    struct Case {
        std::int64_t samples;
        double rate;
        double fps;
        std::int64_t frames;
    } cases[] = {
        { 0, 22050, 12, 0 },
        { 1, 22050, 12, 1 },
        { 22050, 22050, 12, 12 }, // exactly one second
        { 22051, 22050, 12, 13 }, // one sample into the thirteenth frame
        { 120000, 48000, 24, 60 },
        { 1000, 44100, 120, 3 }, // 2.72 frames
        { 299990, 1200, 120, 29999 },
        { 299991, 1200, 120, 30000 },
        { 30000, 1000, 29.97, 900 }, // 899.1 frames
    };
    for (const Case& c : cases)
        EXPECT_EQ(lipsync::trackFrameCount(c.samples, c.rate, c.fps), c.frames) << c.samples << " samples at " << c.rate << " Hz, " << c.fps << " fps";
}

TEST(FrameLoudnessTest, EachSampleCountsInTheFrameItsTimeFallsIn)
{
    // At 1000 Hz and 12 frames a second frame 1 starts at 83.3 ms: sample 83
    // (83 ms) is frame 0's last, sample 84 frame 1's first.
    for (std::size_t marked : { 83u, 84u, 166u, 167u }) {
        std::vector<float> samples(250, 0.0f);
        samples[marked] = 0.5f;
        std::vector<double> levels = levelsOf(samples, 1000, 1);
        ASSERT_EQ(levels.size(), 3u);
        std::size_t frame = marked < 84 ? 0 : marked < 167 ? 1 : 2;
        for (std::size_t k = 0; k < levels.size(); ++k)
            EXPECT_EQ(std::isinf(levels[k]), k != frame) << "sample " << marked << ", frame " << k;
    }
}

TEST(FrameLoudnessTest, TheLevelIsTheRmsInDbfsWithoutTheMean)
{
    const double rate = 12000; // 1000 samples a frame
    auto square = [&](double low, double high) {
        std::vector<float> samples(3000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i % 2 ? high : low);
        return samples;
    };
    struct Case {
        const char* label;
        std::vector<float> samples;
        double level;
    } cases[] = {
        { "full-scale square wave", square(-1, 1), 0.0 },
        { "half-scale square wave", square(-0.5, 0.5), -6.0206 },
        { "square wave of 0.1 on an offset of 0.3", square(0.2, 0.4), -20.0 },
        { "full-scale sine of 600 Hz", sine(3000, rate, 600, 1.0), -3.0103 },
    };
    for (const Case& c : cases) {
        std::vector<double> levels = levelsOf(c.samples, rate, 1);
        ASSERT_EQ(levels.size(), 3u) << c.label;
        for (double level : levels)
            EXPECT_NEAR(level, c.level, 0.01) << c.label;
    }
    for (float offset : { 0.0f, 0.5f, -1.0f }) {
        for (double level : levelsOf(std::vector<float>(3000, offset), rate, 1))
            EXPECT_EQ(level, lipsync::kSilentLevel) << "a constant " << offset;
    }
}

TEST(FrameLoudnessTest, PiecesAndChannelsMixDownToTheSameLevels)
{
    const double rate = 22050;
    std::vector<float> mono = sine(30000, rate, 440, 0.4);
    for (std::size_t i = 10000; i < 20000; ++i)
        mono[i] *= 0.1f;
    std::vector<double> whole = levelsOf(mono, rate, 1);
    ASSERT_EQ(whole.size(), 17u);

    lipsync::FrameLoudness pieces(rate, 1, 12);
    std::size_t at = 0;
    for (std::size_t length : { 1u, 7u, 1838u, 1u, 20000u }) {
        pieces.add(std::span<const float>(mono).subspan(at, length));
        at += length;
    }
    pieces.add(std::span<const float>(mono).subspan(at));
    EXPECT_EQ(pieces.sampleFrames(), 30000);
    EXPECT_EQ(pieces.levels(), whole);

    std::vector<float> both, leftOnly;
    for (float sample : mono) {
        both.insert(both.end(), { sample, sample });
        leftOnly.insert(leftOnly.end(), { sample, 0.0f });
    }
    std::vector<double> stereo = levelsOf(both, rate, 2);
    std::vector<double> left = levelsOf(leftOnly, rate, 2);
    ASSERT_EQ(stereo.size(), whole.size());
    ASSERT_EQ(left.size(), whole.size());
    for (std::size_t k = 0; k < whole.size(); ++k) {
        EXPECT_NEAR(stereo[k], whole[k], 1e-9) << k;
        EXPECT_NEAR(left[k], whole[k] - 6.0206, 1e-3) << k; // the mean of the two channels
    }
}

TEST(FrameLoudnessTest, AFrameWithoutASampleOfItsOwnTakesTheLevelBefore)
{
    // 84 samples at 1000 Hz last 84 ms, into frame 1 (from 83.3 ms), whose
    // first sample would be the 85th.
    std::vector<double> levels = levelsOf(sine(84, 1000, 100, 0.5), 1000, 1);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[0], -9.03, 0.5); // a sine of amplitude 0.5
    EXPECT_EQ(levels[1], levels[0]);
    EXPECT_TRUE(levelsOf({}, 1000, 1).empty());
}

// ---------------------------------------------------------------------------
// Mouth codes from levels.

// Levels for `pattern`, one frame a character: '0' silence, '5' the loud
// level of -10 dBFS, '1' to '4' the middle of those codes' bands below it
// (7.5, 12.5, 17.5 and 22.5 dB down), which no hysteresis moves. A pattern
// whose 5s are at least a sixth of its sounding frames has -10 dBFS as its
// loud level.
std::vector<double> levelsFor(const std::string& pattern)
{
    std::vector<double> levels;
    for (char c : pattern) {
        int code = c - '0';
        levels.push_back(code == 0 ? lipsync::kSilentLevel : code == 5 ? -10 : -10 - 27.5 + 5 * code);
    }
    return levels;
}

std::string codesFor(const std::vector<double>& levels, double fps = 12)
{
    return digits(lipsync::mouthCodes(levels, fps));
}

TEST(MouthCodesTest, SilenceAndNoiseStayClosed)
{
    EXPECT_EQ(codesFor({}), "");
    EXPECT_EQ(codesFor(std::vector<double>(20, lipsync::kSilentLevel)), repeated(20, '0'));
    // Noise below -50 dBFS is not a voice, however steady.
    EXPECT_EQ(codesFor(std::vector<double>(20, -52)), repeated(20, '0'));
    EXPECT_EQ(codesFor({ -70, -55, -51, -60, -50.5, -65 }), "000000");
}

struct TableCase {
    const char* label;
    double loud; // dBFS
    double below; // dB under the loud level
    char code;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.label; }

class MouthCodeTableTest : public ::testing::TestWithParam<TableCase> { };

// A loud stretch sets the loud level; a plateau after a pause opens the mouth
// from closed to the plateau's code.
TEST_P(MouthCodeTableTest, APlateauOpensTheMouthToItsCode)
{
    const TableCase& c = GetParam();
    std::vector<double> levels(20, c.loud);
    levels.insert(levels.end(), 3, lipsync::kSilentLevel);
    levels.insert(levels.end(), 3, c.loud - c.below);
    levels.insert(levels.end(), 3, lipsync::kSilentLevel);
    char loudCode = c.loud > -50 ? '5' : '0';
    EXPECT_EQ(codesFor(levels), repeated(20, loudCode) + "000" + repeated(3, c.code) + "000");
}

INSTANTIATE_TEST_SUITE_P(Codes, MouthCodeTableTest,
    ::testing::Values(TableCase { "at the loud level", -10, 0, '5' },
        TableCase { "6 dB over the loud level", -10, -6, '5' },
        TableCase { "2 dB under", -10, 2, '5' },
        TableCase { "7 dB under", -10, 7, '4' },
        TableCase { "4 dB under: 1 dB past the boundary of 5 is not enough to reach it", -10, 4, '4' },
        TableCase { "12 dB under", -10, 12, '3' },
        TableCase { "17 dB under", -10, 17, '2' },
        TableCase { "22 dB under", -10, 22, '1' },
        TableCase { "24 dB under: 1 dB past the opening boundary is not enough to open", -10, 24, '0' },
        TableCase { "30 dB under", -10, 30, '0' },
        TableCase { "a quiet voice is measured against its own level", -40, 7, '4' },
        TableCase { "22 dB under a voice at -25 dBFS, above the floor", -25, 22, '1' },
        TableCase { "22 dB under a voice at -30 dBFS, below the floor", -30, 22, '0' }));

TEST(MouthCodesTest, TheLoudLevelIsTheLoudFramesNotTheLoudest)
{
    // A two-frame click at 0 dBFS before a voice at -10 dBFS: against the
    // click the voice would be 10 dB down (code 3).
    std::vector<double> levels = levelsFor("00");
    levels.insert(levels.end(), 2, 0.0);
    std::vector<double> rest = levelsFor("00" + repeated(20, '5') + "00");
    levels.insert(levels.end(), rest.begin(), rest.end());
    EXPECT_EQ(codesFor(levels), "0055" "00" + repeated(20, '5') + "00");
}

TEST(MouthCodesTest, HysteresisHoldsAShapeThroughASmallWaver)
{
    std::vector<double> levels(20, -10);
    // 1 dB either side of the boundary between 3 and 4 (10 dB under): held.
    for (int i = 0; i < 3; ++i)
        levels.insert(levels.end(), { -19, -19, -21, -21 });
    // 3 dB either side: followed.
    for (int i = 0; i < 3; ++i)
        levels.insert(levels.end(), { -23, -23, -17, -17 });
    levels.insert(levels.end(), 3, lipsync::kSilentLevel);
    EXPECT_EQ(codesFor(levels), repeated(20, '5') + repeated(12, '4') + "334433443344" + "000");
}

struct ShapeCase {
    const char* label;
    std::string levels; // as levelsFor() reads them
    double fps;
    std::string codes;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.label << " at " << c.fps << " fps"; }

class ShortestShapeTest : public ::testing::TestWithParam<ShapeCase> { };

TEST_P(ShortestShapeTest, ShortShapesTakeTheirNearestNeighbours)
{
    const ShapeCase& c = GetParam();
    EXPECT_EQ(codesFor(levelsFor(c.levels), c.fps), c.codes);
}

// At 12 frames a second a shape lasts at least 2 frames, at 24 at least 3,
// at 1 a frame is enough.
INSTANTIATE_TEST_SUITE_P(Shapes, ShortestShapeTest,
    ::testing::Values(ShapeCase { "one frame of sound goes", "0005000", 12, "0000000" },
        ShapeCase { "two frames stay", "0005500", 12, "0005500" },
        ShapeCase { "a one-frame pause is bridged", "0555505555550", 12, "0555555555550" },
        ShapeCase { "a two-frame pause stays", "05555005555550", 12, "05555005555550" },
        ShapeCase { "a one-frame shape takes the nearer code", "0555535555550", 12, "0555555555550" },
        ShapeCase { "closed ends stay, however short", "0555550", 12, "0555550" },
        ShapeCase { "open ends stay open", "5555500", 12, "5555500" },
        ShapeCase { "short open shapes go before short pauses", "55540254440", 12, "55550044440" },
        ShapeCase { "two frames are too short at 24", "0055000", 24, "0000000" },
        ShapeCase { "a two-frame pause is bridged at 24", "0555500555550", 24, "0555555555550" },
        ShapeCase { "a three-frame pause stays at 24", "05555000555550", 24, "05555000555550" },
        ShapeCase { "every frame counts at 1", "0505050", 1, "0505050" }));

// ---------------------------------------------------------------------------
// The tool on recordings.

using tooltest::ToolRun;
using tooltest::runTool;

// A stretch of a recording: a 440 Hz tone of `amplitude` (0 for silence).
struct Stretch {
    double seconds;
    double amplitude;
};

// The interleaved samples of `stretches` at `rate`; with two channels the
// tone is in both, or in the left only.
enum class Channels {
    Mono,
    Stereo,
    LeftOnly,
};

std::vector<float> recording(const std::vector<Stretch>& stretches, double rate, Channels channels)
{
    std::vector<float> samples;
    double start = 0;
    for (const Stretch& stretch : stretches) {
        auto first = static_cast<std::int64_t>(std::llround(start * rate));
        auto end = static_cast<std::int64_t>(std::llround((start + stretch.seconds) * rate));
        for (std::int64_t i = first; i < end; ++i) {
            // Each tone starts at its own phase 0.
            auto value = static_cast<float>(stretch.amplitude * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i - first) / rate));
            samples.push_back(value);
            if (channels != Channels::Mono)
                samples.push_back(channels == Channels::Stereo ? value : 0.0f);
        }
        start += stretch.seconds;
    }
    return samples;
}

// Writes `samples` into a sound file of `format` (SF_FORMAT_...) with
// libsndfile.
void writeSound(const fs::path& path, const std::vector<float>& samples, int rate, int channels, int format)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kFlac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int kOggVorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

// The codes of a lip-sync file, checked against its count.
std::string codesOfFile(const fs::path& path)
{
    std::vector<std::uint8_t> bytes = testsupport::readFile(path);
    if (bytes.size() < 20) {
        ADD_FAILURE() << path << " holds " << bytes.size() << " bytes";
        return {};
    }
    EXPECT_EQ(static_cast<std::size_t>(bytes[16] | bytes[17] << 8), bytes.size() - 20) << path;
    return digits(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.end()));
}

struct RecordingCase {
    const char* label;
    std::vector<Stretch> stretches;
    int rate;
    Channels channels;
    int format;
    std::vector<std::string> options;
    std::string codes;
};

void PrintTo(const RecordingCase& c, std::ostream* out) { *out << c.label; }

class FromAudioTest : public ::testing::TestWithParam<RecordingCase> {
protected:
    testsupport::TemporaryDirectory folder { "brindlewick-lipsync-audio" };
};

TEST_P(FromAudioTest, MakesTheTrack)
{
    const RecordingCase& c = GetParam();
    fs::path sound = folder.path() / (c.format == kFlac16 ? "voice.flac" : c.format == kOggVorbis ? "voice.ogg" : "voice.wav");
    int channels = c.channels == Channels::Mono ? 1 : 2;
    writeSound(sound, recording(c.stretches, c.rate, c.channels), c.rate, channels, c.format);
    fs::path track = folder.path() / "VOICE.LIP";
    std::vector<std::string> arguments { "lipsync", "--from-audio", sound.string(), track.string() };
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ToolRun run = runTool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(codesOfFile(track), c.codes);
}

// 2 s: half a second of silence, a second of tone, half a second of silence.
const std::vector<Stretch> kSecondOfTone { { 0.5, 0 }, { 1.0, 0.5 }, { 0.5, 0 } };
const std::string kSecondOfToneCodes = repeated(6, '0') + repeated(12, '5') + repeated(6, '0');
const double kFrame = 1.0 / 12;
const double kQuiet = 0.5 * amplitudeOfDecibels(-17.5);

INSTANTIATE_TEST_SUITE_P(Recordings, FromAudioTest,
    ::testing::Values(RecordingCase { "silence", { { 1.0, 0 } }, 22050, Channels::Mono, kWav16, {}, repeated(12, '0') },
        RecordingCase { "a steady tone", kSecondOfTone, 22050, Channels::Mono, kWav16, {}, kSecondOfToneCodes },
        RecordingCase { "at 8 kHz", kSecondOfTone, 8000, Channels::Mono, kWav16, {}, kSecondOfToneCodes },
        RecordingCase { "at 48 kHz", kSecondOfTone, 48000, Channels::Mono, kWav16, {}, kSecondOfToneCodes },
        RecordingCase { "stereo", kSecondOfTone, 44100, Channels::Stereo, kWav16, {}, kSecondOfToneCodes },
        RecordingCase { "stereo, the left channel only", kSecondOfTone, 44100, Channels::LeftOnly, kWav16, {}, kSecondOfToneCodes },
        RecordingCase { "FLAC", kSecondOfTone, 44100, Channels::Mono, kFlac16, {}, kSecondOfToneCodes },
        RecordingCase { "Ogg Vorbis", kSecondOfTone, 44100, Channels::Stereo, kOggVorbis, {}, kSecondOfToneCodes },
        RecordingCase { "24 frames a second", kSecondOfTone, 22050, Channels::Mono, kWav16, { "--fps", "24" },
            repeated(12, '0') + repeated(24, '5') + repeated(12, '0') },
        RecordingCase { "the last frame only partly covered", { { 0.5, 0 }, { 0.5, 0.5 }, { 0.5 + kFrame / 2, 0 } }, 22050, Channels::Mono, kWav16, {},
            repeated(6, '0') + repeated(6, '5') + repeated(7, '0') },
        // The tone covers the last tenth of frame 6 and the first tenth of
        // frame 18, 10 dB under its full frames. Frame 6 opens to 3 and frame
        // 18 closes to 4; each is too short for a shape of its own and takes
        // the 5 beside it, so the mouth is open in both.
        RecordingCase { "a tenth of the edge frames", { { 6.9 * kFrame, 0 }, { 11.2 * kFrame, 0.5 }, { 5.9 * kFrame, 0 } }, 22050, Channels::Mono, kWav16, {},
            repeated(6, '0') + repeated(13, '5') + repeated(5, '0') },
        // A hundredth of each edge frame, 20 dB under: frame 6 opens only to
        // 1 and frame 18 closes to 2, both nearer to 0 than to 5, so the
        // shortest-shape rule opens the mouth a frame late and closes it a
        // frame early.
        RecordingCase { "a hundredth of the edge frames", { { 6.99 * kFrame, 0 }, { 11.02 * kFrame, 0.5 }, { 5.99 * kFrame, 0 } }, 22050, Channels::Mono, kWav16,
            {}, repeated(7, '0') + repeated(11, '5') + repeated(6, '0') },
        RecordingCase { "a louder part, then a softer one", { { 0.5, 0 }, { 0.5, 0.5 }, { 0.5, kQuiet }, { 0.5, 0 } }, 22050, Channels::Mono, kWav16, {},
            repeated(6, '0') + repeated(6, '5') + repeated(6, '2') + repeated(6, '0') },
        RecordingCase { "a softer part, then a louder one", { { 0.5, 0 }, { 0.5, kQuiet }, { 0.5, 0.5 }, { 0.5, 0 } }, 22050, Channels::Mono, kWav16, {},
            repeated(6, '0') + repeated(6, '2') + repeated(6, '5') + repeated(6, '0') },
        RecordingCase { "a quiet recording", { { 0.5, 0 }, { 0.5, 0.05 }, { 0.5, 0.05 * amplitudeOfDecibels(-17.5) }, { 0.5, 0 } }, 16000, Channels::Mono,
            kWav16, {}, repeated(6, '0') + repeated(6, '5') + repeated(6, '2') + repeated(6, '0') }));

class FromAudioToolTest : public ::testing::Test {
protected:
    testsupport::TemporaryDirectory folder { "brindlewick-lipsync-audio" };
    fs::path track = folder.path() / "VOICE.LIP";
};

TEST_F(FromAudioToolTest, SaysHowLongTheTrackIs)
{
    fs::path sound = folder.path() / "voice.wav";
    // 1.5 s and a half frame: 19 frames.
    writeSound(sound, recording({ { 0.5, 0 }, { 0.5, 0.5 }, { 0.5 + kFrame / 2, 0 } }, 22050, Channels::Mono), 22050, 1, kWav16);
    ToolRun run = runTool({ "lipsync", "--from-audio", sound.string(), track.string() });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, track.string() + ": 19 frames at 12 a second: a 1.583 s track for 1.542 s of sound\n");
    EXPECT_EQ(run.err, "");
    // The movie receives the codes as digits.
    EXPECT_EQ(runTool({ "lipsync", track.string() }).out, repeated(6, '0') + repeated(6, '5') + repeated(7, '0') + "\n");

    ToolRun fractional = runTool({ "lipsync", "--from-audio", sound.string(), track.string(), "--fps", "29.97" });
    EXPECT_EQ(fractional.status, 0) << fractional.err;
    EXPECT_EQ(fractional.out, track.string() + ": 47 frames at 29.97 a second: a 1.568 s track for 1.542 s of sound\n");
}

struct RefusalCase {
    const char* label;
    // What the recording is, and the options after the operands.
    enum class Input { Missing, Folder, Text, Empty, TrackFull, TrackOver, Tone } input;
    std::vector<std::string> options;
    bool outputInMissingFolder;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class FromAudioRefusalTest : public ::testing::TestWithParam<RefusalCase> {
protected:
    testsupport::TemporaryDirectory folder { "brindlewick-lipsync-audio" };
};

TEST_P(FromAudioRefusalTest, SaysWhyAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    fs::path input = folder.path() / "voice.wav";
    using Input = RefusalCase::Input;
    switch (c.input) {
    case Input::Missing:
        break;
    case Input::Folder:
        fs::create_directory(input);
        break;
    case Input::Text:
        testsupport::writeTextFile(input, "RIFF? no, just words about a voice.\n");
        break;
    case Input::Empty:
        writeSound(input, {}, 22050, 1, kWav16);
        break;
    case Input::TrackFull:
    case Input::TrackOver: {
        // At 1200 Hz and 120 frames a second a frame is 10 samples: 29999
        // frames fit a track, one sample more makes 30000.
        std::size_t samples = c.input == Input::TrackFull ? 299990 : 299991;
        writeSound(input, std::vector<float>(samples, 0.0f), 1200, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        break;
    }
    case Input::Tone:
        writeSound(input, recording(kSecondOfTone, 8000, Channels::Mono), 8000, 1, kWav16);
        break;
    }
    fs::path output = c.outputInMissingFolder ? folder.path() / "missing" / "VOICE.LIP" : folder.path() / "VOICE.LIP";
    std::vector<std::string> arguments { "lipsync", "--from-audio", input.string(), output.string() };
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ToolRun run = runTool(arguments);
    if (c.message.empty()) {
        // The case that shows the others fail for their own reason only.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(output));
        return;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("brindlewick-tool lipsync: ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(output));
}

using Input = RefusalCase::Input;
INSTANTIATE_TEST_SUITE_P(Refusals, FromAudioRefusalTest,
    ::testing::Values(RefusalCase { "no such file", Input::Missing, {}, false, "voice.wav: no such file" },
        RefusalCase { "a folder", Input::Folder, {}, false, "voice.wav: a folder, not an audio file" },
        RefusalCase { "not audio", Input::Text, {}, false, "voice.wav: not an audio file that libsndfile can read" },
        RefusalCase { "no samples", Input::Empty, {}, false, "voice.wav: holds no samples" },
        RefusalCase { "a full track", Input::TrackFull, { "--fps", "120" }, false, "" },
        RefusalCase { "one frame more than a track holds", Input::TrackOver, { "--fps", "120" }, false,
            "s of sound make 30000 frames at 120 a second, but a track holds at most 29999 (249.992 s)" },
        RefusalCase { "a good recording", Input::Tone, {}, false, "" },
        RefusalCase { "a good recording at 1 fps", Input::Tone, { "--fps", "1" }, false, "" },
        RefusalCase { "a good recording at 120 fps", Input::Tone, { "--fps", "120" }, false, "" },
        RefusalCase { "0 fps", Input::Tone, { "--fps", "0" }, false, "--fps 0: not a number of frames a second from 1 to 120" },
        RefusalCase { "a fraction under 1 fps", Input::Tone, { "--fps", "0.5" }, false, "--fps 0.5: not a number" },
        RefusalCase { "negative fps", Input::Tone, { "--fps=-12" }, false, "--fps -12: not a number" },
        RefusalCase { "121 fps", Input::Tone, { "--fps", "121" }, false, "--fps 121: not a number" },
        RefusalCase { "words for fps", Input::Tone, { "--fps", "twelve" }, false, "--fps twelve: not a number" },
        RefusalCase { "a number and more", Input::Tone, { "--fps", "12fps" }, false, "--fps 12fps: not a number" },
        RefusalCase { "an exponent", Input::Tone, { "--fps", "1e1" }, false, "--fps 1e1: not a number" },
        RefusalCase { "not a number", Input::Tone, { "--fps", "nan" }, false, "--fps nan: not a number" },
        RefusalCase { "an output that cannot be written", Input::Tone, {}, true, "cannot write " }));

TEST_F(FromAudioToolTest, BadUsage)
{
    fs::path sound = folder.path() / "voice.wav";
    writeSound(sound, recording(kSecondOfTone, 8000, Channels::Mono), 8000, 1, kWav16);
    for (const std::vector<std::string>& arguments : {
             std::vector<std::string> { "lipsync", "--from-audio", sound.string() },
             std::vector<std::string> { "lipsync", "--from-audio", "--make", sound.string(), track.string() },
             std::vector<std::string> { "lipsync", "--from-audio=yes", sound.string(), track.string() },
             std::vector<std::string> { "lipsync", "--fps", "12", track.string() },
             std::vector<std::string> { "lipsync", "--from-audio", sound.string(), track.string(), "--fps" },
         }) {
        ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 2) << arguments.size() << " words: " << run.err;
        EXPECT_EQ(run.err.rfind("brindlewick-tool lipsync: ", 0), 0u) << run.err;
    }
    EXPECT_FALSE(fs::exists(track));
}

} // namespace
