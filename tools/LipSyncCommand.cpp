// The lipsync command: reads lip-sync files as a movie receives them, and
// makes them from a readable source or from a voice recording.

#include "Command.h"
#include "LipSyncFromAudio.h"
#include "LipSyncSource.h"

#include "lipsync/LipSync.h"
#include "posix/Files.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace tool {

namespace {

const char* const kLipSyncHelp = R"(Usage: brindlewick-tool lipsync FILE
       brindlewick-tool lipsync --make SOURCE OUTFILE
       brindlewick-tool lipsync --from-audio RECORDING OUTFILE [--fps N]

The first form prints the text a movie receives in "m_LipSync" for the
lip-sync file FILE, then a newline.

The second makes the lip-sync file OUTFILE from the track source SOURCE, a
text file of codes: decimal numbers from 0 to 255 separated by blanks,
commas or line ends, in track order; "#" starts a comment to the end of its
line. At most 29999 codes. A movie receives code N as the character N + 48
(modulo 256): codes 0-9 as the digits 0-9, 10-79 as ":" to DEL, 80-207 as
U+0080-U+00FF; code 208 ends the text. Example source:
  # "hello": closed, open, wide, open, closed
  0 3 5 3 0

The third makes the lip-sync file OUTFILE from the voice recording
RECORDING (WAV, FLAC, Ogg or another format libsndfile reads; any rate;
mono, stereo or more channels, mixed down): one code per frame at N frames a
second (default 12, the sample course's rate; from 1 to 120, fractions
allowed), frame K covering the time from K/N to (K+1)/N seconds, as many
frames as the recording's length times N, rounded up. Each frame's code
follows the voice's loudness (RMS in dBFS) against its own loud level L, the
level that nine in ten of its sounding frames stay at or under:
  0  closed: below L - 25 dB, or below -50 dBFS (silence, noise)
  1  from L - 25 dB      2  from L - 20 dB      3  from L - 15 dB
  4  from L - 10 dB      5  widest: from L - 5 dB
A code changes only when the level goes 2 dB past a boundary, a shape lasts
at least 1/8 s (2 frames at 12 a second; a shorter one takes the code of
its nearest neighbour), and the silence before and after the voice stays
closed. It prints the track's length and frames. No such file, a file that
is not audio, one with no samples, more than 29999 frames, an N outside
1-120 and an OUTFILE that cannot be written are refused (status 1).

The file is a 16-byte header, the code count (signed 16-bit little-endian)
at offset 16, two zero bytes, and the codes from offset 20.
)";

// Frames a second that a track from a recording may have.
constexpr double kLowestFrameRate = 1;
constexpr double kHighestFrameRate = 120;

// Writes the lip-sync file for `codes`; says so on standard error when it
// cannot.
bool writeLipSyncFile(const std::vector<std::uint8_t>& codes, const std::string& outputPath)
{
    std::vector<std::uint8_t> file = lipSyncFile(codes);
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) {
        std::cerr << "brindlewick-tool lipsync: cannot write " << outputPath << '\n';
        return false;
    }
    return true;
}

// The frame rate that `text` spells, a decimal number, when it is within
// reason; nothing otherwise.
std::optional<double> frameRate(const std::string& text)
{
    double value = 0;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (problem != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    if (value < kLowestFrameRate || value > kHighestFrameRate)
        return std::nullopt;
    return value;
}

int makeLipSyncFromAudio(const std::string& recordingPath, const std::string& outputPath, const std::string& rateText)
{
    std::optional<double> rate = frameRate(rateText);
    if (!rate) {
        std::cerr << "brindlewick-tool lipsync: --fps " << rateText << ": not a number of frames a second from 1 to 120\n";
        return kRefused;
    }
    std::string error;
    std::optional<VoiceTrack> track = lipSyncFromAudio(recordingPath, *rate, error);
    if (!track) {
        std::cerr << "brindlewick-tool lipsync: " << recordingPath << ": " << error << '\n';
        return kRefused;
    }
    if (!writeLipSyncFile(track->codes, outputPath))
        return kRefused;
    char summary[160];
    std::snprintf(summary, sizeof summary, "%zu frames at %g a second: a %.3f s track for %.3f s of sound", track->codes.size(), *rate,
        static_cast<double>(track->codes.size()) / *rate, track->seconds);
    std::cout << outputPath << ": " << summary << '\n';
    return kSuccess;
}

int makeLipSync(const std::string& sourcePath, const std::string& outputPath)
{
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::cerr << "brindlewick-tool lipsync: cannot read " << sourcePath << '\n';
        return kRefused;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::optional<std::vector<std::uint8_t>> codes = parseLipSyncSource(text.str(), error);
    if (!codes) {
        std::cerr << "brindlewick-tool lipsync: " << sourcePath << ": " << error << '\n';
        return kRefused;
    }
    return writeLipSyncFile(*codes, outputPath) ? kSuccess : kRefused;
}

int readLipSync(const std::string& path)
{
    // Read as the application reads it: at most the first 65536 bytes.
    std::optional<posix::FileHandle> handle = posix::FileHandle::fileHandleForReadingAtPath(path);
    std::vector<std::uint8_t> bytes(lipsync::kMaximumFileBytes);
    // A file that cannot be opened gets the same -1 as a failed read, so one test handles both.
    // Length 0 is no error and goes on as an empty file.
    std::int64_t length = handle ? handle->readDataOfLength(bytes.data(), bytes.size()) : -1;
    if (length < 0) {
        std::cerr << "brindlewick-tool lipsync: cannot read " << path << '\n';
        return kRefused;
    }
    // Cuts off the unread rest of the buffer, whose zero bytes would otherwise be taken for codes.
    bytes.resize(static_cast<std::size_t>(length));
    std::cout << lipsync::lipSyncText(bytes) << '\n';
    return kSuccess;
}

} // namespace

void addLipSyncCommand(CLI::App& tool, Invocation& invocation)
{
    struct Arguments {
        bool make = false;
        bool fromAudio = false;
        // The sample course's frame rate unless --fps gives another.
        std::string frameRate = "12";
        std::vector<std::string> files;
    };
    auto arguments = std::make_shared<Arguments>();
    CLI::App& command = addCommand(tool, "lipsync", kLipSyncHelp);
    CLI::Option* make = command.add_flag("--make", arguments->make)->disable_flag_override();
    CLI::Option* fromAudio = command.add_flag("--from-audio", arguments->fromAudio)->disable_flag_override()->excludes(make);
    // Taken as text and checked by the command, which refuses a rate out of
    // reason as it refuses a bad recording.
    command.add_option("--fps", arguments->frameRate)->needs(fromAudio);
    command.add_option("FILE", arguments->files)->required()->expected(1, 2);
    command.callback([arguments, &invocation] {
        const std::vector<std::string>& files = arguments->files;
        if (arguments->fromAudio) {
            if (files.size() != 2)
                throw CLI::ArgumentMismatch("--from-audio needs RECORDING and OUTFILE");
            invocation.status = makeLipSyncFromAudio(files[0], files[1], arguments->frameRate);
            return;
        }
        if (arguments->make) {
            if (files.size() != 2)
                throw CLI::ArgumentMismatch("--make needs SOURCE and OUTFILE");
            invocation.status = makeLipSync(files[0], files[1]);
            return;
        }
        if (files.size() != 1)
            throw CLI::ArgumentMismatch("needs exactly one FILE");
        invocation.status = readLipSync(files[0]);
    });
}

} // namespace tool
