#pragma once

#include "archive/ByteSource.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The content archive. Read from its end, it holds:
//
//   entries      the enciphered entries, wherever the index records put them
//   index        S enciphered bytes of 12-byte records
//   size field   S, 32-bit big-endian, 317 bytes before the end of the file
//   trailer      313 bytes that are never read
//
// A record is the CRC-32 of an entry's name, then the entry's start and end
// offsets in the file (end exclusive), all three 32-bit big-endian. The index
// is enciphered with AES-128 CFB-128 under the key with the key itself as IV;
// every entry is its own CFB stream under the key with the entry IV.

// The first occurrence of the `patternLength` bytes at `pattern` in the
// `haystackLength` bytes at `haystack`, trying every byte position in order;
// null when there is none, and for a null pointer, an empty haystack or
// pattern, or a pattern longer than the haystack.
const std::uint8_t* binstrstr(const std::uint8_t* haystack, std::int32_t haystackLength, const std::uint8_t* pattern, std::int32_t patternLength);

namespace archive {

inline constexpr std::int32_t kIndexCapacity = 10000;
inline constexpr std::int32_t kMinimumIndexSize = 4;
inline constexpr std::int32_t kRecordSize = 12;
inline constexpr std::int64_t kSizeFieldFromEnd = 317;
inline constexpr std::int64_t kTrailerSize = 313;
inline constexpr std::size_t kKeySize = 16;

// The file offsets of an entry: its first byte and one past its last.
struct EntryRange {
    std::int32_t start = 0;
    std::int32_t end = 0;

    friend bool operator==(const EntryRange&, const EntryRange&) = default;
};

// The 32-bit big-endian value of the four bytes at `bytes`.
std::uint32_t bigEndian32(const std::uint8_t* bytes);

// Looks `checksum` up in a deciphered index: the first position among the
// first `indexLength` bytes of `index` where its four big-endian bytes occur,
// with the start and end offsets in the eight bytes after it. Offset bytes
// that lie past the end of `index` read as zero. Nothing for an absent
// checksum or an empty index.
std::optional<EntryRange> lookUpEntry(std::span<const std::uint8_t> index, std::int32_t indexLength, std::uint32_t checksum);

// Whether the entry lies wholly inside an archive of `archiveLength` bytes
// and does not end before it starts.
bool entryFitsArchive(EntryRange range, std::int64_t archiveLength);

// What a deciphered index says of the archive it came from: how many whole
// records it holds, and how many of those point outside the archive (see
// entryFitsArchive). An index deciphered with other key material than the
// archive was made with reads as noise, whose records nearly all point
// outside; an index whose records all fit is plausible.
struct IndexSurvey {
    std::int32_t records = 0;
    std::int32_t outside = 0;

    bool plausible() const { return outside == 0; }
};

// Surveys the first `indexLength` bytes of `index` (clamped to its size) as
// 12-byte records; a partial record at the end is not counted.
IndexSurvey surveyIndex(std::span<const std::uint8_t> index, std::int32_t indexLength, std::int64_t archiveLength);

// The one line that says that the archive at `path` (of `archiveLength`
// bytes) has the implausible index `survey`, for the log and the tool.
std::string implausibleIndexMessage(const std::string& path, IndexSurvey survey, std::int64_t archiveLength);

enum class IndexStatus {
    Loaded,
    // The archive's length cannot be told or its bytes cannot be read.
    Unreadable,
    // Too short for the size field and trailer, or for the index it announces.
    TooShort,
    // The size field lies outside 4..10000.
    SizeOutOfRange,
};

struct IndexLoad {
    IndexStatus status = IndexStatus::Unreadable;
    // The size field as read (0 when it could not be read).
    std::uint32_t sizeField = 0;
};

// Reads and deciphers the index of `archive` into `headerData` and sets
// `headerSz` to its length, zeroing the bytes of `headerData` past it. When
// the index cannot be loaded, neither is touched.
IndexLoad loadIndex(ByteSource& archive, const std::uint8_t (&key)[kKeySize], std::uint8_t (&headerData)[kIndexCapacity], std::int32_t& headerSz);

// Deciphers `bytes` in place as one CFB-128 stream.
void decipherInPlace(std::span<std::uint8_t> bytes, const std::uint8_t (&key)[kKeySize], const std::uint8_t (&iv)[kKeySize]);

} // namespace archive
