#include "archive/ArchiveIndex.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <cstring>

const std::uint8_t* binstrstr(const std::uint8_t* haystack, std::int32_t haystackLength, const std::uint8_t* pattern, std::int32_t patternLength)
{
    if (!haystack || !pattern || haystackLength <= 0 || patternLength <= 0 || haystackLength < patternLength)
        return nullptr;
    auto size = static_cast<std::size_t>(patternLength);
    // The last start tried is the difference of the lengths, so the comparison stays inside the
    // haystack: 12 bytes and a 4-byte pattern end at position 8.
    for (std::int32_t position = 0; position <= haystackLength - patternLength; ++position) {
        if (haystack[position] == pattern[0] && std::memcmp(haystack + position, pattern, size) == 0)
            return haystack + position;
    }
    return nullptr;
}

namespace archive {

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    // Each byte is widened to unsigned before shifting, as a top byte of 0x80 or more would not
    // fit a signed int. 00 00 01 2C gives 300.
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

namespace {

// The big-endian value at `offset` of `bytes`, with bytes past the end read
// as zero.
std::int32_t signedBigEndianAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint8_t field[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        if (offset + i < bytes.size())
            field[i] = bytes[offset + i];
    }
    return static_cast<std::int32_t>(bigEndian32(field));
}

// The search never looks past the bytes the index really holds.
std::int32_t searchedLength(std::span<const std::uint8_t> index, std::int32_t indexLength)
{
    std::int32_t length = indexLength;
    if (length < 0)
        length = 0;
    if (static_cast<std::size_t>(length) > index.size())
        length = static_cast<std::int32_t>(index.size());
    return length;
}

// The entry that the four bytes at `position` would give as a checksum.
EntryRange rangeAfter(std::span<const std::uint8_t> index, std::size_t position)
{
    return EntryRange { signedBigEndianAt(index, position + 4), signedBigEndianAt(index, position + 8) };
}

} // namespace

std::optional<EntryRange> lookUpEntry(std::span<const std::uint8_t> index, std::int32_t indexLength, std::uint32_t checksum)
{
    std::int32_t length = searchedLength(index, indexLength);
    const std::uint8_t pattern[4] = {
        static_cast<std::uint8_t>(checksum >> 24),
        static_cast<std::uint8_t>(checksum >> 16),
        static_cast<std::uint8_t>(checksum >> 8),
        static_cast<std::uint8_t>(checksum),
    };
    const std::uint8_t* found = binstrstr(index.data(), length, pattern, 4);
    if (!found)
        return std::nullopt;
    return rangeAfter(index, static_cast<std::size_t>(found - index.data()));
}

bool entryFitsArchive(EntryRange range, std::int64_t archiveLength)
{
    // The end is exclusive and an empty entry fits: in a 1000-byte archive 900 to 1000 passes and
    // 900 to 1001 does not.
    return range.start >= 0 && range.end >= range.start && range.end <= archiveLength;
}

IndexReading readIndex(std::span<const std::uint8_t> index, std::int32_t indexLength, std::int64_t archiveLength)
{
    IndexReading reading;
    reading.length = searchedLength(index, indexLength);
    auto addStray = [&reading](std::int32_t position, std::int32_t count) {
        if (!reading.strays.empty() && reading.strays.back().position + reading.strays.back().length == position)
            reading.strays.back().length += count;
        else
            reading.strays.push_back(StrayBytes { position, count });
        reading.strayBytes += count;
    };
    std::int32_t at = 0;
    while (at + 4 <= reading.length) {
        EntryRange range = rangeAfter(index, static_cast<std::size_t>(at));
        if (!entryFitsArchive(range, archiveLength)) {
            addStray(at, 1);
            ++at;
            continue;
        }
        const std::uint8_t* checksum = index.data() + at;
        // Never null: the four bytes are found where they stand, if not before.
        const std::uint8_t* first = binstrstr(index.data(), reading.length, checksum, 4);
        reading.records.push_back(IndexRecord { at, bigEndian32(checksum), range, static_cast<std::int32_t>(first - index.data()) });
        reading.recordBytes += std::min(kRecordSize, reading.length - at);
        at += kRecordSize;
    }
    if (at < reading.length)
        addStray(at, reading.length - at);
    return reading;
}

std::string implausibleIndexMessage(const std::string& path, const IndexReading& reading, std::int64_t archiveLength)
{
    return "The content archive " + path + " does not decipher to a plausible index with this build's key material: "
        + std::to_string(reading.strayBytes) + " of its " + std::to_string(reading.length) + " index bytes belong to no record of an entry inside the file ("
        + std::to_string(archiveLength) + " bytes). It was made with another key (the build setting BRINDLEWICK_ARCHIVE_KEY) or is damaged; "
        + "the movies in it cannot be loaded.";
}

IndexLoad loadIndex(ByteSource& archive, const std::uint8_t (&key)[kKeySize], std::uint8_t (&headerData)[kIndexCapacity], std::int32_t& headerSz)
{
    IndexLoad result;
    std::int64_t length = archive.length();
    if (length < 0)
        return result;
    if (length < kSizeFieldFromEnd) {
        result.status = IndexStatus::TooShort;
        return result;
    }
    std::uint8_t field[4];
    if (archive.readAt(length - kSizeFieldFromEnd, field) != 4)
        return result;
    result.sizeField = bigEndian32(field);
    // Taken unsigned, so that a size with its top bit set is refused too.
    if (result.sizeField < static_cast<std::uint32_t>(kMinimumIndexSize) || result.sizeField > static_cast<std::uint32_t>(kIndexCapacity)) {
        result.status = IndexStatus::SizeOutOfRange;
        return result;
    }
    auto size = static_cast<std::int32_t>(result.sizeField);
    std::int64_t indexStart = length - kSizeFieldFromEnd - size;
    if (indexStart < 0) {
        result.status = IndexStatus::TooShort;
        return result;
    }
    // Read into a local buffer first, so a short read leaves the caller's index and length as they
    // were.
    std::uint8_t bytes[kIndexCapacity];
    if (archive.readAt(indexStart, std::span(bytes, static_cast<std::size_t>(size))) != size)
        return result;

    std::memcpy(headerData, bytes, static_cast<std::size_t>(size));
    // Clears what an earlier, longer index may have left behind the new one.
    std::memset(headerData + size, 0, static_cast<std::size_t>(kIndexCapacity - size));
    // The index's IV is the key itself.
    decipherInPlace(std::span(headerData, static_cast<std::size_t>(size)), key, key);
    headerSz = size;
    result.status = IndexStatus::Loaded;
    return result;
}

void decipherInPlace(std::span<std::uint8_t> bytes, const std::uint8_t (&key)[kKeySize], const std::uint8_t (&iv)[kKeySize])
{
    // CFB needs no padding, so any length works in place. A wrong key raises no error but yields
    // noise, which is why Loaded does not vouch for the key and the controller runs surveyIndex
    // afterwards.
    CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption decipher(key, kKeySize, iv);
    decipher.ProcessData(bytes.data(), bytes.data(), bytes.size());
}

} // namespace archive
