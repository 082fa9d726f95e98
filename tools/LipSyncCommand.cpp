// The lipsync command: reads lip-sync files as a movie receives them, and
// makes them from a readable source.

#include "Command.h"
#include "LipSyncSource.h"

#include "lipsync/LipSync.h"
#include "posix/Files.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace tool {

namespace {

// The rules here restate by hand what parseLipSyncSource accepts and lipSyncFile writes, so a
// change to either needs the same change in this text.
const char* const kLipSyncHelp = R"(Usage: brindlewick-tool lipsync FILE
       brindlewick-tool lipsync --make SOURCE OUTFILE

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
The file is a 16-byte header, the code count (signed 16-bit little-endian)
at offset 16, two zero bytes, and the codes from offset 20.
)";

// The source is read and parsed in full before OUTFILE is opened, because opening truncates it: a
// source with a bad code leaves an existing OUTFILE as it was.
int makeLipSync(const std::string& sourcePath, const std::string& outputPath)
{
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::cerr << "brindlewick-tool lipsync: cannot read " << sourcePath << '\n';
        return kRefused;
    }
    std::stringstream text;
    // An empty source sets the fail bit of `text`, but its string is then simply empty. That
    // counts as a track of no codes, and the result is a 20-byte file.
    text << in.rdbuf();
    std::string error;
    std::optional<std::vector<std::uint8_t>> codes = parseLipSyncSource(text.str(), error);
    if (!codes) {
        std::cerr << "brindlewick-tool lipsync: " << sourcePath << ": " << error << '\n';
        return kRefused;
    }
    std::vector<std::uint8_t> file = lipSyncFile(*codes);
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    // One test after the close covers a failed open, a failed write and a failed final flush,
    // since each of them leaves the stream in a failed state.
    if (!out) {
        std::cerr << "brindlewick-tool lipsync: cannot write " << outputPath << '\n';
        return kRefused;
    }
    return kSuccess;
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
        std::vector<std::string> files;
    };
    // CLI11 writes the parsed values into this object after the function has returned. The
    // callback's copy of the pointer keeps it alive until then.
    auto arguments = std::make_shared<Arguments>();
    CLI::App& command = addCommand(tool, "lipsync", kLipSyncHelp);
    command.add_flag("--make", arguments->make)->disable_flag_override();
    // How many files are right depends on --make, which may come before or after them, so the
    // parser admits one or two and the callback decides. The ArgumentMismatch it throws is a
    // ParseError, which main turns into a usage message and exit status 2.
    command.add_option("FILE", arguments->files)->required()->expected(1, 2);
    command.callback([arguments, &invocation] {
        const std::vector<std::string>& files = arguments->files;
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
