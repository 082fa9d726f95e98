// brindlewick-tool: looks into and makes content archives and lip-sync
// files, and answers resource requests the way the application does, with
// the application's own code.

#include "LipSyncSource.h"
#include "platform/null/NullPlatform.h"
#include "posix/DirectoryBundle.h"
#include "Pack.h"

#include "app/ArchiveKeyMaterial.h"
#include "app/Pendrovale_BrindlewickAppDelegate.h"
#include "archive/ArchiveIndex.h"
#include "archive/EntryReader.h"
#include "archive/EntryName.h"
#include "app/ResourceRouting.h"
#include "lipsync/LipSync.h"
#include "posix/Files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSuccess = 0;
constexpr int kRefused = 1;
constexpr int kBadUsage = 2;

const char* const kToolHelp = R"(Usage: brindlewick-tool COMMAND [OPTIONS] ARGUMENTS...

Looks into and makes Brindlewick content archives and lip-sync files, and
answers resource requests the way the application does, with its own code.

Commands:
  crc TEXT                       the CRC-32 of TEXT's bytes
  name URL                       the entry name and checksum derived from URL
  list [--key HEX] ARCHIVE       the records of an archive's index
  cat [--key HEX] [--iv HEX] ARCHIVE NAME
                                 the deciphered bytes of one entry
  serve [--key HEX] [--iv HEX] BUNDLE URL
                                 what the application answers a movie that
                                 asks for URL, with BUNDLE as its bundle
  lipsync FILE                   the text a movie receives for a lip-sync file
  lipsync --make SOURCE OUTFILE  a lip-sync file from a readable track source
  pack [--key HEX] [--iv HEX] ROOT ARCHIVE
                                 an archive of every file under ROOT

Options:
  --key HEX   the archive key (also the index's IV), 32 hex digits
  --iv HEX    the IV of every entry, 32 hex digits
              Both default to the key material this build was configured
              with (BRINDLEWICK_ARCHIVE_KEY, BRINDLEWICK_ARCHIVE_IV).
  --help      this text; after a command, that command's help

Exit status: 0 on success, 1 when what was asked for is not there or is
refused, 2 for bad usage. Messages go to standard error.
)";

const char* const kCrcHelp = R"(Usage: brindlewick-tool crc TEXT

Prints the CRC-32 (IEEE 802.3) of TEXT's bytes, as the archive index uses
it, in 8 lower-case hex digits. The empty text gives 00000000.
)";

const char* const kNameHelp = R"(Usage: brindlewick-tool name URL

Prints the entry name that the resource server derives from URL, a tab and
its checksum in 8 lower-case hex digits. The name is the URL's resource
specifier (everything after "scheme:", exactly as written: %20 stays %20)
with a-z upper-cased and every other byte unchanged, cut to begin at its
last "DATA/". Example:
  brindlewick-tool name file:///x/Contents/Resources/DATA/Menu/start.swf
  DATA/MENU/START.SWF	<checksum>
)";

const char* const kListHelp = R"(Usage: brindlewick-tool list [--key HEX] ARCHIVE

Deciphers the index of ARCHIVE and prints "index N bytes", then one line
per whole 12-byte record: its checksum (hex), start and end offsets
(decimal). An index the application would refuse (its size field, 317 bytes
before the end, outside 4..10000, or more than the file holds) prints
"no index" and exits 1.
)";

const char* const kCatHelp = R"(Usage: brindlewick-tool cat [--key HEX] [--iv HEX] ARCHIVE NAME

Writes the deciphered bytes of one entry to standard output. NAME is turned
into an entry name the way a request URL is (upper-cased, cut at its last
"DATA/"), so data/menu/start.swf finds DATA/MENU/START.SWF. Exits 1 when the
name is not in the archive, the index is refused, or the entry's record
does not fit the file.
)";

const char* const kServeHelp = R"(Usage: brindlewick-tool serve [--key HEX] [--iv HEX] BUNDLE URL

Runs the application's controller on the bundle folder BUNDLE (it reads
BUNDLE/Contents/Resources/pendrovale.bin at start-up) and asks it how it
answers a movie's request for URL, through its own two methods. Standard
error gets "load code N" (code 1, the view loads it itself, exits 0); for
code 2, either "unanswered" (exit 1), or "response LENGTH", "pieces A,B,..."
(the sizes of the pieces, in order) and "finished". The body goes to
standard output. Example:
  brindlewick-tool serve build/Brindlewick.app \
      file://$PWD/build/Brindlewick.app/Contents/Resources/DATA/Menu/start.swf
)";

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

const char* const kPackHelp = R"(Usage: brindlewick-tool pack [--key HEX] [--iv HEX] ROOT ARCHIVE

Writes an archive of every regular file under ROOT (links to files count,
links to folders are not followed). Each file is stored under the name the
resource server derives for it: its path relative to ROOT, upper-cased and
cut at its last "DATA/", so ROOT holds DATA/... and DATA/Menu/start.swf is
found for a request of .../DATA/Menu/start.swf. Names are bytes as they
stand: a movie asks for "my file.swf" as "my%20file.swf", which finds
nothing, so keep file names to letters, digits, "-", "_" and ".".

Files are packed in the byte order of their relative paths and the trailer
is zeros, so the same files and keys give the same archive. Exits 1, naming
both files, when two names would clash in the index: the same checksum, or
a checksum that the index would also hold at a lower byte position (in
other offsets or across two records), where the look-up would stop. Also
exits 1 for more than 833 files (the index holds 10000 bytes) or entries
past 2 GiB.
)";

struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> key;
    std::optional<std::string> iv;
    bool make = false;
    bool help = false;
};

int badUsage(const std::string& command, const std::string& message)
{
    std::cerr << "brindlewick-tool" << (command.empty() ? "" : " " + command) << ": " << message << '\n'
              << "Run \"brindlewick-tool" << (command.empty() ? "" : " " + command) << " --help\" for usage.\n";
    return kBadUsage;
}

// Splits the arguments after the command into options (those in `allowed`)
// and the rest. "--" ends the options.
bool parseArguments(const std::vector<std::string>& words, const std::set<std::string>& allowed, Arguments& arguments, std::string& error)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            arguments.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            arguments.help = true;
            continue;
        }
        std::string option = word;
        std::optional<std::string> value;
        if (std::size_t equals = word.find('='); equals != std::string::npos) {
            option = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        if (!allowed.count(option)) {
            error = "unknown option " + option;
            return false;
        }
        if (option == "--make") {
            if (value) {
                error = "--make takes no value";
                return false;
            }
            arguments.make = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= words.size()) {
                error = option + " needs a value";
                return false;
            }
            value = words[++i];
        }
        (option == "--key" ? arguments.key : arguments.iv) = *value;
    }
    return true;
}

bool parseHexKey(const std::string& text, std::uint8_t (&bytes)[16])
{
    if (text.size() != 32)
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned value = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            char c = text[2 * i + j];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            else
                return false;
            value = value * 16 + digit;
        }
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

std::string hex32(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

void writeOut(std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

struct KeyMaterial {
    std::uint8_t key[16];
    std::uint8_t iv[16];
};

// The build's key material, overridden by --key and --iv.
bool keyMaterial(const std::string& command, const Arguments& arguments, KeyMaterial& material, int& status)
{
    brindlewick::assembleArchiveKeyMaterial(material.key, material.iv);
    if (arguments.key && !parseHexKey(*arguments.key, material.key)) {
        status = badUsage(command, "--key needs 32 hex digits");
        return false;
    }
    if (arguments.iv && !parseHexKey(*arguments.iv, material.iv)) {
        status = badUsage(command, "--iv needs 32 hex digits");
        return false;
    }
    return true;
}

const char* describe(archive::IndexStatus status)
{
    switch (status) {
    case archive::IndexStatus::Loaded:
        return "loaded";
    case archive::IndexStatus::Unreadable:
        return "it cannot be read";
    case archive::IndexStatus::TooShort:
        return "the file is too short for its size field and index";
    case archive::IndexStatus::SizeOutOfRange:
        return "its size field is outside 4..10000";
    }
    return "";
}

// An archive opened and its index loaded, as the application loads it.
struct OpenArchive {
    std::optional<posix::FileHandle> handle;
    std::uint8_t headerData[archive::kIndexCapacity] = {};
    std::int32_t headerSz = 0;
};

// 0 when loaded; otherwise the exit status, with "no index" on standard
// output when `sayNoIndex`.
int openArchive(const std::string& command, const std::string& path, const std::uint8_t (&key)[16], OpenArchive& open, bool sayNoIndex)
{
    open.handle = posix::FileHandle::fileHandleForReadingAtPath(path);
    if (!open.handle) {
        std::cerr << "brindlewick-tool " << command << ": cannot open " << path << '\n';
        return kRefused;
    }
    archive::FileByteSource source(*open.handle);
    archive::IndexLoad load = archive::loadIndex(source, key, open.headerData, open.headerSz);
    if (load.status != archive::IndexStatus::Loaded) {
        if (sayNoIndex)
            std::cout << "no index\n";
        std::cerr << "brindlewick-tool " << command << ": " << path << ": no index: " << describe(load.status);
        if (load.status == archive::IndexStatus::SizeOutOfRange || load.status == archive::IndexStatus::TooShort)
            std::cerr << " (size field " << load.sizeField << ")";
        std::cerr << '\n';
        return kRefused;
    }
    return kSuccess;
}

int runCrc(const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return badUsage("crc", "needs exactly one TEXT");
    CCRC32 crc;
    std::cout << hex32(archive::entryChecksum(crc, arguments.positional[0])) << '\n';
    return kSuccess;
}

int runName(const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return badUsage("name", "needs exactly one URL");
    std::optional<base::URL> url = base::URL::URLWithString(arguments.positional[0]);
    if (!url)
        return badUsage("name", "not a well-formed URL: " + arguments.positional[0]);
    CCRC32 crc;
    std::string name = archive::entryNameForURL(*url);
    std::cout << name << '\t' << hex32(archive::entryChecksum(crc, name)) << '\n';
    return kSuccess;
}

int runList(const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return badUsage("list", "needs exactly one ARCHIVE");
    KeyMaterial material;
    int status = kSuccess;
    if (!keyMaterial("list", arguments, material, status))
        return status;
    auto open = std::make_unique<OpenArchive>();
    if (int failed = openArchive("list", arguments.positional[0], material.key, *open, true))
        return failed;
    std::cout << "index " << open->headerSz << " bytes\n";
    for (std::int32_t at = 0; at + archive::kRecordSize <= open->headerSz; at += archive::kRecordSize) {
        const std::uint8_t* record = open->headerData + at;
        std::cout << hex32(archive::bigEndian32(record)) << ' ' << static_cast<std::int32_t>(archive::bigEndian32(record + 4)) << ' '
                  << static_cast<std::int32_t>(archive::bigEndian32(record + 8)) << '\n';
    }
    return kSuccess;
}

int runCat(const Arguments& arguments)
{
    if (arguments.positional.size() != 2)
        return badUsage("cat", "needs ARCHIVE and NAME");
    KeyMaterial material;
    int status = kSuccess;
    if (!keyMaterial("cat", arguments, material, status))
        return status;
    auto open = std::make_unique<OpenArchive>();
    if (int failed = openArchive("cat", arguments.positional[0], material.key, *open, false))
        return failed;
    CCRC32 crc;
    std::string name = archive::entryNameForResourceSpecifier(arguments.positional[1]);
    std::optional<archive::EntryRange> range = archive::lookUpEntry(open->headerData, open->headerSz, archive::entryChecksum(crc, name));
    if (!range) {
        std::cerr << "brindlewick-tool cat: " << name << ": not in the archive\n";
        return kRefused;
    }
    archive::FileByteSource source(*open->handle);
    std::int64_t length = source.length();
    if (!archive::entryFitsArchive(*range, length)) {
        std::cerr << "brindlewick-tool cat: " << name << ": its record runs from " << range->start << " to " << range->end << ", outside the archive's " << length << " bytes\n";
        return kRefused;
    }
    bool complete = archive::decipherEntry(source, *range, material.key, material.iv, writeOut);
    std::fflush(stdout);
    if (!complete) {
        std::cerr << "brindlewick-tool cat: " << name << ": the archive ended early\n";
        return kRefused;
    }
    return kSuccess;
}

// A stream that prints its answer: the head and end on standard error, the
// body on standard output.
class PrintingStream final : public platform::FlashStream {
public:
    explicit PrintingStream(base::URL url)
        : m_url(std::move(url))
    {
    }
    base::URL requestURL() const override { return m_url; }
    void startStreamWithResponse(const base::URLResponse& response) override
    {
        m_started = true;
        std::cerr << "response " << response.expectedContentLength << '\n';
    }
    void receivedData(std::span<const std::uint8_t> bytes) override
    {
        writeOut(bytes);
        m_pieces.push_back(bytes.size());
    }
    void finishedLoadingWithData(std::span<const std::uint8_t>) override
    {
        std::fflush(stdout);
        std::cerr << "pieces ";
        for (std::size_t i = 0; i < m_pieces.size(); ++i)
            std::cerr << (i ? "," : "") << m_pieces[i];
        std::cerr << "\nfinished\n";
    }
    bool started() const { return m_started; }

private:
    base::URL m_url;
    std::vector<std::size_t> m_pieces;
    bool m_started = false;
};

int runServe(const Arguments& arguments)
{
    if (arguments.positional.size() != 2)
        return badUsage("serve", "needs BUNDLE and URL");
    KeyMaterial material;
    int status = kSuccess;
    if (!keyMaterial("serve", arguments, material, status))
        return status;
    const std::string& bundle = arguments.positional[0];
    std::optional<base::URL> url = base::URL::URLWithString(arguments.positional[1]);
    if (!url)
        return badUsage("serve", "not a well-formed URL: " + arguments.positional[1]);
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) {
        std::cerr << "brindlewick-tool serve: " << bundle << ": not a folder\n";
        return kRefused;
    }

    posix::DirectoryBundle bundleFolder(bundle);
    platform::null::NullPlatform nulls(bundleFolder, &std::cerr);
    auto controller = std::make_unique<Pendrovale_BrindlewickAppDelegate>(nulls.platform());
    std::memcpy(controller->key1, material.key, 16);
    std::memcpy(controller->iv1, material.iv, 16);
    controller->initMainApp();

    platform::null::NullFlashView view;
    std::int32_t code = controller->netscapeViewShouldLoadRequestOnTarget(view, base::URLRequest { *url }, 0);
    std::cerr << "load code " << code << '\n';
    if (code != platform::FlashLoadByDelegate)
        return kSuccess;
    PrintingStream stream(*url);
    controller->netscapeViewLoadStream(view, stream);
    if (!stream.started()) {
        std::cerr << "unanswered\n";
        return kRefused;
    }
    return kSuccess;
}

int runLipSync(const Arguments& arguments)
{
    if (arguments.make) {
        if (arguments.positional.size() != 2)
            return badUsage("lipsync", "--make needs SOURCE and OUTFILE");
        std::ifstream in(arguments.positional[0], std::ios::binary);
        if (!in) {
            std::cerr << "brindlewick-tool lipsync: cannot read " << arguments.positional[0] << '\n';
            return kRefused;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<std::vector<std::uint8_t>> codes = tool::parseLipSyncSource(text.str(), error);
        if (!codes) {
            std::cerr << "brindlewick-tool lipsync: " << arguments.positional[0] << ": " << error << '\n';
            return kRefused;
        }
        std::vector<std::uint8_t> file = tool::lipSyncFile(*codes);
        std::ofstream out(arguments.positional[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        out.close();
        if (!out) {
            std::cerr << "brindlewick-tool lipsync: cannot write " << arguments.positional[1] << '\n';
            return kRefused;
        }
        return kSuccess;
    }
    if (arguments.positional.size() != 1)
        return badUsage("lipsync", "needs exactly one FILE");
    // Read as the application reads it: at most the first 65536 bytes.
    std::optional<posix::FileHandle> handle = posix::FileHandle::fileHandleForReadingAtPath(arguments.positional[0]);
    if (!handle) {
        std::cerr << "brindlewick-tool lipsync: cannot read " << arguments.positional[0] << '\n';
        return kRefused;
    }
    std::vector<std::uint8_t> bytes(lipsync::kMaximumFileBytes);
    std::int64_t length = handle->readDataOfLength(bytes.data(), bytes.size());
    if (length < 0) {
        std::cerr << "brindlewick-tool lipsync: cannot read " << arguments.positional[0] << '\n';
        return kRefused;
    }
    bytes.resize(static_cast<std::size_t>(length));
    std::cout << lipsync::lipSyncText(bytes) << '\n';
    return kSuccess;
}

int runPack(const Arguments& arguments)
{
    if (arguments.positional.size() != 2)
        return badUsage("pack", "needs ROOT and ARCHIVE");
    KeyMaterial material;
    int status = kSuccess;
    if (!keyMaterial("pack", arguments, material, status))
        return status;
    return tool::packArchive(arguments.positional[0], arguments.positional[1], material.key, material.iv, std::cerr);
}

struct Command {
    const char* name;
    const char* help;
    std::set<std::string> options;
    int (*run)(const Arguments&);
};

} // namespace

int main(int argc, char** argv)
{
    const Command commands[] = {
        { "crc", kCrcHelp, {}, runCrc },
        { "name", kNameHelp, {}, runName },
        { "list", kListHelp, { "--key" }, runList },
        { "cat", kCatHelp, { "--key", "--iv" }, runCat },
        { "serve", kServeHelp, { "--key", "--iv" }, runServe },
        { "lipsync", kLipSyncHelp, { "--make" }, runLipSync },
        { "pack", kPackHelp, { "--key", "--iv" }, runPack },
    };

    if (argc < 2) {
        std::cerr << kToolHelp;
        return kBadUsage;
    }
    std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::cout << kToolHelp;
        return kSuccess;
    }
    for (const Command& command : commands) {
        if (first != command.name)
            continue;
        Arguments arguments;
        std::string error;
        if (!parseArguments(std::vector<std::string>(argv + 2, argv + argc), command.options, arguments, error))
            return badUsage(command.name, error);
        if (arguments.help) {
            std::cout << command.help;
            return kSuccess;
        }
        return command.run(arguments);
    }
    return badUsage("", "unknown command \"" + first + "\"");
}
