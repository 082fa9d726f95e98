// The commands on archives and their names: crc, name, list, cat and pack.

#include "Command.h"
#include "Pack.h"

#include "archive/ArchiveIndex.h"
#include "archive/EntryName.h"
#include "archive/EntryReader.h"
#include "app/ResourceRouting.h"
#include "posix/Files.h"

#include <iostream>
#include <optional>

namespace tool {

namespace {

// These texts are shown whole, as addCommand installs them, so a change to an option, a limit or
// an exit status in the code has to be made here by hand too.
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
per record that the application's look-up uses: its checksum (hex), start
and end offsets (decimal), in the order they stand in the index. The index
is read as the look-up reads it: a checksum may stand at any byte, and a
record is twelve bytes whose offsets describe an entry inside the file.
Standard error names records that the look-up never reaches (their
checksum stands at a lower position as well) and bytes that belong to no
record. An index the application would refuse (its size field, 317 bytes
before the end, outside 4..10000, or more than the file holds) prints "no
index" and exits 1. An index whose bytes mostly belong to no record, as one
deciphered with other key material than the archive's, prints nothing,
says so on standard error and exits 1.
)";

const char* const kCatHelp = R"(Usage: brindlewick-tool cat [--key HEX] [--iv HEX] ARCHIVE NAME

Writes the deciphered bytes of one entry to standard output, exactly when
the application would serve it. NAME is turned into an entry name the way a
request URL is (upper-cased, cut at its last "DATA/"), so
data/menu/start.swf finds DATA/MENU/START.SWF. Exits 1 when the index is
refused, the name is not in the archive, or the entry's record does not fit
the file; when the index's bytes mostly belong to no record (as with other
key material), standard error says that first.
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

// Gives the reason that follows "no index: " in openArchive's message. The switch has no default,
// so a compiler can warn when a status is added; the last return covers values outside the
// enumeration.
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

// An archive opened and its index loaded and read, as the application
// loads and reads it.
struct OpenArchive {
    std::optional<posix::FileHandle> handle;
    std::int64_t length = 0;
    std::uint8_t headerData[archive::kIndexCapacity] = {};
    std::int32_t headerSz = 0;
    archive::IndexReading reading;
};

// Whether openArchive may write to standard output: list reports a refused index there, while cat
// keeps that stream for entry bytes.
enum class NoIndex {
    Quiet,
    SayIt, // "no index" on standard output as well
};

// kSuccess when loaded; otherwise the exit status, with the reason on
// standard error.
int openArchive(const std::string& command, const std::string& path, const std::uint8_t (&key)[16], OpenArchive& open, NoIndex noIndex)
{
    open.handle = posix::FileHandle::fileHandleForReadingAtPath(path);
    if (!open.handle) {
        std::cerr << "brindlewick-tool " << command << ": cannot open " << path << '\n';
        return kRefused;
    }
    archive::FileByteSource source(*open.handle);
    archive::IndexLoad load = archive::loadIndex(source, key, open.headerData, open.headerSz);
    if (load.status != archive::IndexStatus::Loaded) {
        if (noIndex == NoIndex::SayIt)
            std::cout << "no index\n";
        std::cerr << "brindlewick-tool " << command << ": " << path << ": no index: " << describe(load.status);
        if (load.status == archive::IndexStatus::SizeOutOfRange || load.status == archive::IndexStatus::TooShort)
            std::cerr << " (size field " << load.sizeField << ")";
        std::cerr << '\n';
        return kRefused;
    }
    open.length = source.length();
    open.reading = archive::readIndex(open.headerData, open.headerSz, open.length);
    return kSuccess;
}

// Says on standard error that the index of `open` is implausible, as the
// application's log does at start-up.
void sayImplausible(const std::string& command, const std::string& path, const OpenArchive& open)
{
    std::cerr << "brindlewick-tool " << command << ": " << archive::implausibleIndexMessage(path, open.reading, open.length) << '\n';
}

// What a reader of the listing should know besides the records the look-up
// uses: the records it never reaches and the bytes that are no record.
void describeTheRest(const archive::IndexReading& reading)
{
    for (const archive::IndexRecord& record : reading.records) {
        if (!record.usedByLookUp()) {
            std::cerr << "brindlewick-tool list: the record at byte " << record.position << " (" << hex32(record.checksum) << ' ' << record.range.start << ' '
                      << record.range.end << ") is never used: the look-up finds " << hex32(record.checksum) << " at byte " << record.foundAt << '\n';
        }
    }
    if (reading.strays.empty())
        return;
    constexpr std::size_t kRunsShown = 8;
    std::cerr << "brindlewick-tool list: " << reading.strayBytes << " of the index's " << reading.length << " bytes belong to no record:";
    for (std::size_t i = 0; i < reading.strays.size() && i < kRunsShown; ++i) {
        const archive::StrayBytes& run = reading.strays[i];
        std::cerr << (i == 0 ? " " : ", ") << "byte " << run.position;
        if (run.length > 1)
            std::cerr << " to " << run.position + run.length - 1;
    }
    if (reading.strays.size() > kRunsShown)
        std::cerr << " and " << reading.strays.size() - kRunsShown << " more runs";
    std::cerr << '\n';
}

int runCrc(const std::string& text)
{
    CCRC32 crc;
    // The text is summed exactly as given, without the upper-casing and cutting that runName
    // applies.
    std::cout << hex32(archive::entryChecksum(crc, text)) << '\n';
    return kSuccess;
}

int runName(const std::string& text)
{
    CCRC32 crc;
    // The result is dereferenced unchecked: the text must already have passed wellFormedURL(),
    // which addNameCommand attaches to the operand.
    std::string name = archive::entryNameForURL(*base::URL::URLWithString(text));
    std::cout << name << '\t' << hex32(archive::entryChecksum(crc, name)) << '\n';
    return kSuccess;
}

int runList(const KeyMaterial& material, const std::string& path)
{
    auto open = std::make_unique<OpenArchive>();
    if (int failed = openArchive("list", path, material.key, *open, NoIndex::SayIt))
        return failed;
    // Noise deciphered with other key material is not worth printing.
    if (!open->reading.plausible()) {
        sayImplausible("list", path, *open);
        return kRefused;
    }
    std::cout << "index " << open->headerSz << " bytes\n";
    for (const archive::IndexRecord& record : open->reading.records) {
        if (record.usedByLookUp())
            std::cout << hex32(record.checksum) << ' ' << record.range.start << ' ' << record.range.end << '\n';
    }
    describeTheRest(open->reading);
    return kSuccess;
}

int runCat(const KeyMaterial& material, const std::string& path, const std::string& requested)
{
    auto open = std::make_unique<OpenArchive>();
    if (int failed = openArchive("cat", path, material.key, *open, NoIndex::Quiet))
        return failed;
    // The entry is written exactly when the application would serve it,
    // whatever the rest of the index holds; when it is not, an implausible
    // index is the likelier reason, and is said first.
    CCRC32 crc;
    std::string name = archive::entryNameForResourceSpecifier(requested);
    std::optional<archive::EntryRange> range = archive::lookUpEntry(open->headerData, open->headerSz, archive::entryChecksum(crc, name));
    if (!range || !archive::entryFitsArchive(*range, open->length)) {
        if (!open->reading.plausible())
            sayImplausible("cat", path, *open);
        if (!range)
            std::cerr << "brindlewick-tool cat: " << name << ": not in the archive\n";
        else
            std::cerr << "brindlewick-tool cat: " << name << ": its record runs from " << range->start << " to " << range->end << ", outside the archive's " << open->length << " bytes\n";
        return kRefused;
    }
    archive::FileByteSource source(*open->handle);
    bool complete = archive::decipherEntry(source, *range, material.key, material.iv, writeOut);
    std::fflush(stdout);
    if (!complete) {
        std::cerr << "brindlewick-tool cat: " << name << ": the archive ended early\n";
        return kRefused;
    }
    return kSuccess;
}

} // namespace

void addCrcCommand(CLI::App& tool, Invocation& invocation)
{
    CLI::App& command = addCommand(tool, "crc", kCrcHelp);
    Operands operands = addOperands(command, { "TEXT" });
    // The callback runs during parsing, after this function has returned. It therefore holds its
    // own share of the operands, while invocation is held by reference and must outlive the parse.
    command.callback([operands, &invocation] { invocation.status = runCrc(operands->at(0)); });
}

void addNameCommand(CLI::App& tool, Invocation& invocation)
{
    CLI::App& command = addCommand(tool, "name", kNameHelp);
    Operands operands = addOperands(command, { "URL" });
    // Turns malformed text into a usage error and guarantees runName a URL that parses.
    command.get_option("URL")->check(wellFormedURL());
    command.callback([operands, &invocation] { invocation.status = runName(operands->at(0)); });
}

void addListCommand(CLI::App& tool, Invocation& invocation)
{
    CLI::App& command = addCommand(tool, "list", kListHelp);
    // The index is deciphered with the key alone, so --iv is not offered and counts as an unknown
    // option.
    addKeyOptions(command, invocation.material, KeyOptions::KeyOnly);
    Operands operands = addOperands(command, { "ARCHIVE" });
    // The key is read from invocation.material only when the callback runs, by which time the
    // parser has stored any --key.
    command.callback([operands, &invocation] { invocation.status = runList(invocation.material, operands->at(0)); });
}

void addCatCommand(CLI::App& tool, Invocation& invocation)
{
    CLI::App& command = addCommand(tool, "cat", kCatHelp);
    addKeyOptions(command, invocation.material, KeyOptions::KeyAndIV);
    Operands operands = addOperands(command, { "ARCHIVE", "NAME" });
    command.callback([operands, &invocation] { invocation.status = runCat(invocation.material, operands->at(0), operands->at(1)); });
}

void addPackCommand(CLI::App& tool, Invocation& invocation)
{
    CLI::App& command = addCommand(tool, "pack", kPackHelp);
    addKeyOptions(command, invocation.material, KeyOptions::KeyAndIV);
    Operands operands = addOperands(command, { "ROOT", "ARCHIVE" });
    command.callback([operands, &invocation] {
        // packArchive gets the error stream passed in, and its result becomes the exit status.
        invocation.status = packArchive(operands->at(0), operands->at(1), invocation.material.key, invocation.material.iv, std::cerr);
    });
}

} // namespace tool
