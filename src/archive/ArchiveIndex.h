#pragma once

#include "archive/ByteSource.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// A deciphered index read the way the look-up reads it. The look-up takes
// the first position of the index that holds a checksum's four bytes,
// whatever its alignment, and the eight bytes after it as start and end
// (read as zero past the index's length). So a record can stand at any
// position, and what tells it from other bytes is only that its start and
// end describe an entry that the file holds (entryFitsArchive, the test
// that serving applies too). The reading therefore goes through the index
// from its first byte: where the checksum at a position and the offsets
// after it (read as the look-up reads them) describe an entry inside the
// file, those twelve bytes are a record and the reading goes on after them;
// any other byte is a stray byte, and the reading goes on at the next one.
// Bytes at the end too few for a checksum are stray. A record near the end
// counts only its bytes inside the index; the last four bytes, with zeros
// for offsets, always describe an empty entry, and the look-up would serve
// one for that checksum, so they are a record unless an earlier one holds
// them.
//
// A record is used by the look-up when its position is the first one that
// holds its checksum: for that checksum the look-up serves exactly its
// entry. A record whose checksum stands at a lower position as well (an
// earlier record with the same checksum, or the same four bytes in other
// fields or across two records) is never reached.
//
// Plausibility. An index deciphered with other key material than the
// archive was made with reads as noise, in which twelve bytes describe an
// entry of a file of L bytes by chance with a probability of about
// (L / 2^32)^2 / 2, one in 512 for 256 MiB: nearly all its bytes are stray.
// An index that the tool packs has no stray byte, and one with a few stray
// bytes before, between or after its records (any alignment) has far more
// bytes in records. An index is plausible when its records hold at least
// as many of its bytes as stray bytes do. (Noise passes that test only for
// archives close to the 2 GiB that the offsets can address.)
struct IndexRecord {
    // Where its checksum stands in the index.
    std::int32_t position = 0;
    std::uint32_t checksum = 0;
    EntryRange range;
    // The first position that holds the checksum: `position` itself when
    // the look-up uses the record, a lower one when it never reaches it.
    std::int32_t foundAt = 0;

    bool usedByLookUp() const { return foundAt == position; }
};

// A run of stray bytes: `length` of them from `position` on.
struct StrayBytes {
    std::int32_t position = 0;
    std::int32_t length = 0;
};

struct IndexReading {
    // The index's length, as read.
    std::int32_t length = 0;
    // In the order of their positions.
    std::vector<IndexRecord> records;
    std::vector<StrayBytes> strays;
    // How many of the index's bytes lie in records, and how many are stray.
    std::int32_t recordBytes = 0;
    std::int32_t strayBytes = 0;

    bool plausible() const { return recordBytes >= strayBytes; }
};

// Reads the first `indexLength` bytes of `index` (clamped to its size) as
// above, for an archive of `archiveLength` bytes.
IndexReading readIndex(std::span<const std::uint8_t> index, std::int32_t indexLength, std::int64_t archiveLength);

// The one line that says that the archive at `path` (of `archiveLength`
// bytes) has the implausible index `reading`, for the log and the tool.
std::string implausibleIndexMessage(const std::string& path, const IndexReading& reading, std::int64_t archiveLength);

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
