/*
 * Builds an archive from a folder: the enciphered contents of the files one after another, then an
 * enciphered index of their checksums and offsets, then the index length and a zero trailer.
 * packArchive lists and sorts the files, gives each a name, a checksum and a byte range, and tests
 * the plain index for clashes, all before it opens any output. The ranges come from the sizes
 * noted during the listing, so the copying step fails if a file no longer has that size. Errors
 * are reported where they occur, and the callers only pass the failure on.
 */
#include "Pack.h"

#include "archive/ArchiveIndex.h"
#include "archive/EntryName.h"
#include "archive/EntryReader.h"
#include "app/ResourceRouting.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace tool {

namespace {

// Filled in two steps: collectFiles sets the paths and the size, packArchive the name, checksum
// and range. `start` is the entry's first byte in the archive and `end` the byte after its last,
// so an empty file has both equal.
struct PackedFile {
    std::string relativePath;
    fs::path path;
    std::string name;
    std::uint32_t checksum = 0;
    std::uint64_t size = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
};

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::string hex32(std::uint32_t value)
{
    // Eight digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Every regular file under `root` (symbolic links to files count; links to
// folders are not followed), sorted by relative path.
// An archive written into the folder it packs from is not packed into the
// next one.
bool collectFiles(const fs::path& root, const fs::path& archivePath, std::vector<PackedFile>& files, std::ostream& errors)
{
    std::error_code error;
    fs::recursive_directory_iterator walk(root, error);
    if (error) {
        errors << "brindlewick-tool pack: " << root.string() << ": " << error.message() << '\n';
        return false;
    }
    // A failed increment makes `walk` the end iterator, so the loop can also end with `error` set
    // without reaching a break. The test after the loop catches both cases.
    for (fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            break;
        if (!walk->is_regular_file(error))
            continue;
        // Comparing with an archive that does not exist yet can report an error. It is kept apart
        // from `error` so that a first run does not look like a failed walk.
        std::error_code ignored;
        if (fs::equivalent(walk->path(), archivePath, ignored))
            continue;
        PackedFile file;
        file.path = walk->path();
        // Generic form has forward slashes. The entry name is derived from this string, not from
        // the full path.
        file.relativePath = walk->path().lexically_relative(root).generic_string();
        file.size = walk->file_size(error);
        if (error)
            break;
        files.push_back(std::move(file));
    }
    if (error) {
        errors << "brindlewick-tool pack: " << root.string() << ": " << error.message() << '\n';
        return false;
    }
    // Directory iteration has no specified order; without the sort, the same folder could give
    // different archives.
    std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) { return a.relativePath < b.relativePath; });
    return true;
}

// Checks that the look-up finds each record at its own position: the first
// occurrence of its checksum bytes in the index must be its own field.
bool checkUniqueness(const std::vector<PackedFile>& files, const std::vector<std::uint8_t>& index, std::ostream& errors)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::uint8_t* own = index.data() + i * archive::kRecordSize;
        // The bytes sought are in the index, so the search finds them at `own` at the latest. Any
        // other result lies before it, where a reader's look-up would stop too early.
        const std::uint8_t* found = binstrstr(index.data(), static_cast<std::int32_t>(index.size()), own, 4);
        if (found == own)
            continue;
        // A record is 12 bytes: checksum, start, end. Position 24 is thus the checksum of record
        // 2, a collision of two names, while position 29 is the second byte of that record's start
        // offset, a chance match that can also run across field borders.
        auto position = static_cast<std::size_t>(found - index.data());
        const PackedFile& other = files[position / archive::kRecordSize];
        errors << "brindlewick-tool pack: " << files[i].relativePath << " (" << files[i].name << ") and " << other.relativePath << " (" << other.name << ") clash: ";
        if (position % archive::kRecordSize == 0)
            errors << "both names have the checksum " << hex32(files[i].checksum) << '\n';
        else
            errors << "the checksum " << hex32(files[i].checksum) << " of the first also stands at index byte " << position << ", in the record of the second, so the look-up would stop there\n";
        return false;
    }
    return true;
}

// Appends one file to `out`. Failed writes are not reported here: they stay in the state of `out`,
// which packArchive tests after closing it.
bool copyEnciphered(const PackedFile& file, std::ofstream& out, const std::uint8_t (&key)[16], const std::uint8_t (&iv)[16], std::ostream& errors)
{
    std::ifstream in(file.path, std::ios::binary);
    if (!in) {
        errors << "brindlewick-tool pack: cannot read " << file.path.string() << '\n';
        return false;
    }
    // A new cipher for each file makes each entry start from `iv`, so it can be deciphered without
    // the ones before it. CFB keeps the length unchanged, which is why offsets worked out from
    // plain file sizes fit the enciphered data.
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption encipher(key, 16, iv);
    std::vector<std::uint8_t> buffer(archive::kChunkSize);
    std::uint64_t copied = 0;
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        // The last, short read sets the fail bit but still delivers bytes, so the count decides
        // here and the stream state only at the next round. The cipher carries its state from
        // chunk to chunk, so the chunk size does not affect the output.
        auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            break;
        encipher.ProcessData(buffer.data(), buffer.data(), got);
        out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(got));
        copied += got;
    }
    // A different length would shift all later entries away from the offsets already fixed in the
    // index.
    if (in.bad() || copied != file.size) {
        errors << "brindlewick-tool pack: " << file.path.string() << " changed while it was being packed\n";
        return false;
    }
    return true;
}

} // namespace

int packArchive(const std::string& rootText, const std::string& archivePath, const std::uint8_t (&key)[16], const std::uint8_t (&iv)[16], std::ostream& errors)
{
    fs::path root(rootText);
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        errors << "brindlewick-tool pack: " << rootText << ": not a folder\n";
        return 1;
    }
    std::vector<PackedFile> files;
    if (!collectFiles(root, archivePath, files, errors))
        return 1;
    if (files.empty()) {
        errors << "brindlewick-tool pack: " << rootText << " holds no files\n";
        return 1;
    }
    constexpr std::size_t maximumRecords = archive::kIndexCapacity / archive::kRecordSize;
    if (files.size() > maximumRecords) {
        errors << "brindlewick-tool pack: " << files.size() << " files, but the index holds at most " << maximumRecords << " records\n";
        return 1;
    }

    CCRC32 crc;
    std::uint64_t offset = 0;
    for (PackedFile& file : files) {
        file.name = archive::entryNameForResourceSpecifier(file.relativePath);
        file.checksum = archive::entryChecksum(crc, file.name);
        // Tested in 64 bits before the casts below, which would otherwise cut the value. Sizes 10,
        // 0 and 5 give the ranges 0-10, 10-10 and 10-15.
        if (offset + file.size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            errors << "brindlewick-tool pack: the entries pass 2 GiB at " << file.relativePath << "; offsets are signed 32-bit\n";
            return 1;
        }
        file.start = static_cast<std::int32_t>(offset);
        offset += file.size;
        file.end = static_cast<std::int32_t>(offset);
    }

    std::vector<std::uint8_t> index;
    for (const PackedFile& file : files) {
        putBigEndian(index, file.checksum);
        putBigEndian(index, static_cast<std::uint32_t>(file.start));
        putBigEndian(index, static_cast<std::uint32_t>(file.end));
    }
    // Has to come before the index is enciphered in place below, since it searches the plain
    // bytes.
    if (!checkUniqueness(files, index, errors))
        return 1;

    // Written next to the archive and moved into place, so that a failed run
    // leaves no half archive behind.
    std::string temporary = archivePath + ".partial-" + std::to_string(::getpid());
    {
        // The process id keeps two simultaneous runs from writing to the same temporary file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            errors << "brindlewick-tool pack: cannot write " << temporary << '\n';
            return 1;
        }
        for (const PackedFile& file : files) {
            if (!copyEnciphered(file, out, key, iv, errors)) {
                out.close();
                fs::remove(temporary, error);
                return 1;
            }
        }
        // The index's IV is the key itself.
        CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption encipher(key, 16, key);
        encipher.ProcessData(index.data(), index.data(), index.size());
        // Added after the enciphering, so the length stays readable without the key. With three
        // files, 36 enciphered bytes are followed by 00 00 00 24 and then kTrailerSize zero bytes.
        putBigEndian(index, static_cast<std::uint32_t>(files.size() * archive::kRecordSize));
        index.resize(index.size() + archive::kTrailerSize, 0);
        out.write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
        out.close();
        // Covers the entries as well as the index, because a stream that has failed once stays
        // failed.
        if (!out) {
            errors << "brindlewick-tool pack: cannot write " << temporary << '\n';
            fs::remove(temporary, error);
            return 1;
        }
    }
    // Replaces an existing archive only now, when the new one is complete and closed.
    fs::rename(temporary, archivePath, error);
    if (error) {
        errors << "brindlewick-tool pack: cannot write " << archivePath << ": " << error.message() << '\n';
        // Overwrites `error`, so the message has to be printed first.
        fs::remove(temporary, error);
        return 1;
    }
    return 0;
}

} // namespace tool
