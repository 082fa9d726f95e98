// Feeds arbitrary archive files to the index loader, then looks up every
// checksum the index holds and deciphers each entry that fits the file, and
// reads the index as the diagnosis does: every record it finds fits the
// file, those it says the look-up uses are what the look-up gives, and
// records and stray bytes together make up the index.

#include "archive/ArchiveIndex.h"
#include "archive/EntryReader.h"
#include "archive/EntryName.h"
#include "app/ResourceRouting.h"

#include <cstdint>
#include <cstring>

namespace {

// The NIST SP 800-38A example key and IV; the seed corpus is packed with them.
constexpr std::uint8_t kKey[16] = { 0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c };
constexpr std::uint8_t kIV[16] = { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f };

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::uint8_t headerData[archive::kIndexCapacity];

void serve(archive::ByteSource& source, std::int64_t length, archive::EntryRange range)
{
    if (!archive::entryFitsArchive(range, length))
        return;
    std::int64_t delivered = 0;
    int pieces = 0;
    bool complete = archive::decipherEntry(source, range, kKey, kIV, [&](std::span<const std::uint8_t> piece) {
        check(piece.size() <= static_cast<std::size_t>(archive::kChunkSize));
        delivered += static_cast<std::int64_t>(piece.size());
        ++pieces;
    });
    check(complete);
    check(pieces >= 1);
    check(delivered == std::int64_t(range.end) - range.start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::memset(headerData, 0, sizeof headerData);
    std::int32_t headerSz = 0;
    archive::MemoryByteSource source(std::span<const std::uint8_t>(data, size));
    archive::IndexLoad load = archive::loadIndex(source, kKey, headerData, headerSz);
    if (load.status != archive::IndexStatus::Loaded) {
        check(headerSz == 0);
        check(archive::lookUpEntry(headerData, headerSz, 0) == std::nullopt);
        return 0;
    }
    check(headerSz >= archive::kMinimumIndexSize && headerSz <= archive::kIndexCapacity);
    check(static_cast<std::int64_t>(size) >= archive::kSizeFieldFromEnd + headerSz);

    // Every four bytes of the index are some checksum that the look-up must
    // find, at that position or before it.
    for (std::int32_t at = 0; at + 4 <= headerSz; at += 4) {
        std::uint32_t checksum = (std::uint32_t(headerData[at]) << 24) | (std::uint32_t(headerData[at + 1]) << 16) | (std::uint32_t(headerData[at + 2]) << 8) | headerData[at + 3];
        std::optional<archive::EntryRange> range = archive::lookUpEntry(headerData, headerSz, checksum);
        check(range.has_value());
        if (at % archive::kRecordSize == 0)
            serve(source, static_cast<std::int64_t>(size), *range);
    }
    archive::IndexReading reading = archive::readIndex(headerData, headerSz, static_cast<std::int64_t>(size));
    check(reading.length == headerSz);
    check(reading.recordBytes + reading.strayBytes == headerSz);
    for (const archive::IndexRecord& record : reading.records) {
        check(archive::entryFitsArchive(record.range, static_cast<std::int64_t>(size)));
        check(record.foundAt <= record.position);
        if (record.usedByLookUp())
            check(archive::lookUpEntry(headerData, headerSz, record.checksum) == record.range);
        else
            check(archive::lookUpEntry(headerData, headerSz, record.checksum) != std::nullopt);
    }

    CCRC32 crc;
    if (auto range = archive::lookUpEntry(headerData, headerSz, archive::entryChecksum(crc, "DATA/MENU/START.SWF")))
        serve(source, static_cast<std::int64_t>(size), *range);
    return 0;
}
