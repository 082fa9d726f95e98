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
per whole 12-byte record: its checksum (hex), start and end offsets
(decimal). An index the application would refuse (its size field, 317 bytes
before the end, outside 4..10000, or more than the file holds) prints
"no index" and exits 1. An index with records that point outside the file,
as one deciphered with other key material than the archive's, prints
nothing, says so on standard error and exits 1.
)";

const char* const kCatHelp = R"(Usage: brindlewick-tool cat [--key HEX] [--iv HEX] ARCHIVE NAME

Writes the deciphered bytes of one entry to standard output. NAME is turned
into an entry name the way a request URL is (upper-cased, cut at its last
"DATA/"), so data/menu/start.swf finds DATA/MENU/START.SWF. Exits 1 when the
name is not in the archive, the index is refused or has records that point
outside the file (as with other key material), or the entry's record does
not fit the file.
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

// An archive opened and its index loaded, as the application loads it.
struct OpenArchive {
    // Stays open after the index is loaded, because runCat reads the entry's bytes through it.
    std::optional<posix::FileHandle> handle;
    // Room for the largest index, held inside the object itself; this is why the commands put an
    // OpenArchive on the heap.
    std::uint8_t headerData[archive::kIndexCapacity] = {};
    // How many bytes of headerData the loaded index fills, which need not be a multiple of the
    // record size.
    std::int32_t headerSz = 0;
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
        // Reached only when the index itself is refused. A file that cannot be opened, or an index
        // that fails the survey, gives a message on standard error alone.
        if (noIndex == NoIndex::SayIt)
            std::cout << "no index\n";
        std::cerr << "brindlewick-tool " << command << ": " << path << ": no index: " << describe(load.status);
        // The number is added for the two refusals that turn on the size; for an unreadable file
        // the reason stands alone.
        if (load.status == archive::IndexStatus::SizeOutOfRange || load.status == archive::IndexStatus::TooShort)
            std::cerr << " (size field " << load.sizeField << ")";
        std::cerr << '\n';
        return kRefused;
    }
    // An index that deciphers to records pointing outside the file was
    // made with other key material (or is damaged): the application says so
    // at start-up, and so does the tool instead of printing its noise.
    archive::IndexSurvey survey = archive::surveyIndex(open.headerData, open.headerSz, source.length());
    if (!survey.plausible()) {
        std::cerr << "brindlewick-tool " << command << ": " << archive::implausibleIndexMessage(path, survey, source.length()) << '\n';
        return kRefused;
    }
    return kSuccess;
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
    // Relies on kSuccess being 0: any other status counts as failure and becomes the exit status.
    if (int failed = openArchive("list", path, material.key, *open, NoIndex::SayIt))
        return failed;
    std::cout << "index " << open->headerSz << " bytes\n";
    // Stops before a partial record: with 40 bytes it prints those at 0, 12 and 24 and leaves out
    // the last 4 bytes, since 36 + 12 is more than 40.
    for (std::int32_t at = 0; at + archive::kRecordSize <= open->headerSz; at += archive::kRecordSize) {
        const std::uint8_t* record = open->headerData + at;
        // The offsets are shown as signed 32-bit numbers, so 0xFFFFFFFF would print as -1.
        std::cout << hex32(archive::bigEndian32(record)) << ' ' << static_cast<std::int32_t>(archive::bigEndian32(record + 4)) << ' '
                  << static_cast<std::int32_t>(archive::bigEndian32(record + 8)) << '\n';
    }
    return kSuccess;
}

int runCat(const KeyMaterial& material, const std::string& path, const std::string& requested)
{
    auto open = std::make_unique<OpenArchive>();
    if (int failed = openArchive("cat", path, material.key, *open, NoIndex::Quiet))
        return failed;
    CCRC32 crc;
    // NAME is taken as a resource specifier, not parsed as a URL, so it needs no scheme and any
    // text is accepted.
    std::string name = archive::entryNameForResourceSpecifier(requested);
    // The index holds checksums and no names, so the look-up knows the entry by its checksum
    // alone.
    std::optional<archive::EntryRange> range = archive::lookUpEntry(open->headerData, open->headerSz, archive::entryChecksum(crc, name));
    if (!range) {
        std::cerr << "brindlewick-tool cat: " << name << ": not in the archive\n";
        return kRefused;
    }
    archive::FileByteSource source(*open->handle);
    std::int64_t length = source.length();
    // Checked before anything is deciphered, so a record that does not fit leaves standard output
    // empty.
    if (!archive::entryFitsArchive(*range, length)) {
        std::cerr << "brindlewick-tool cat: " << name << ": its record runs from " << range->start << " to " << range->end << ", outside the archive's " << length << " bytes\n";
        return kRefused;
    }
    // The bytes go out through writeOut while the entry is being read. If the archive ends early,
    // what was written stays written, and only the message and the exit status tell.
    bool complete = archive::decipherEntry(source, *range, material.key, material.iv, writeOut);
    // writeOut goes through stdio's buffer; flushing here gets the bytes out before any message
    // that follows.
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
