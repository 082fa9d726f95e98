#include "ArchiveTestSupport.h"
#include "ControllerTestSupport.h"

#include "archive/ArchiveIndex.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

using namespace archivetest;

namespace {

// ---- binstrstr -----------------------------------------------------------

struct SearchCase {
    const char* label;
    std::string haystack;
    // Given apart from the string's own size, so that a case can pass a length that is shorter
    // than the bytes or negative.
    std::int32_t haystackLength;
    std::string pattern;
    std::int32_t patternLength;
    int expected; // position, or -1 for none
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the case when a check
// fails.
void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.label << ": " << ::testing::PrintToString(c.pattern) << " (length " << c.patternLength << ") in "
         << ::testing::PrintToString(c.haystack) << " (length " << c.haystackLength << ") is at " << c.expected;
}

class BinstrstrTest : public ::testing::TestWithParam<SearchCase> { };

TEST_P(BinstrstrTest, FindsTheFirstPositionWithinTheGivenLength)
{
    const SearchCase& c = GetParam();
    // Exactly sized copies, so that a read past either end is caught by the
    // sanitizer build.
    std::unique_ptr<std::uint8_t[]> haystack(new std::uint8_t[c.haystack.size() + 1]);
    std::unique_ptr<std::uint8_t[]> pattern(new std::uint8_t[c.pattern.size() + 1]);
    std::copy(c.haystack.begin(), c.haystack.end(), haystack.get());
    std::copy(c.pattern.begin(), c.pattern.end(), pattern.get());
    const std::uint8_t* found = binstrstr(haystack.get(), c.haystackLength, pattern.get(), c.patternLength);
    // A hit is compared as a pointer into the copied haystack, so the result must point into the
    // caller's buffer and not merely at equal bytes.
    if (c.expected < 0)
        EXPECT_EQ(found, nullptr);
    else
        EXPECT_EQ(found, haystack.get() + c.expected);
}

// In overlappingCandidates, position 0 holds "aaa" and fails on its third byte; the match at 1 is
// found only if the search moves on by one position and not past the bytes already compared. An
// empty pattern counts as no match, not as a match at 0. The labels become test names, so they
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, BinstrstrTest,
    ::testing::Values(
        SearchCase { "equalLengthsMatch", "abcd", 4, "abcd", 4, 0 },
        SearchCase { "equalLengthsComparePositionZeroOnly", "abcd", 4, "abce", 4, -1 },
        SearchCase { "matchEndingAtTheLastByte", "xxxabcd", 7, "abcd", 4, 3 },
        SearchCase { "firstOfTwoWins", "zabcdabcd", 9, "abcd", 4, 1 },
        SearchCase { "overlappingCandidates", "aaab", 4, "aab", 3, 1 },
        SearchCase { "everyPositionTried", "0123456789", 10, "7", 1, 7 },
        SearchCase { "patternLongerThanHaystack", "abc", 3, "abcd", 4, -1 },
        SearchCase { "emptyHaystack", "", 0, "a", 1, -1 },
        SearchCase { "emptyPattern", "abc", 3, "", 0, -1 },
        SearchCase { "negativeHaystackLength", "abcd", -1, "a", 1, -1 },
        SearchCase { "negativePatternLength", "abcd", 4, "a", -4, -1 },
        // The given length ends the search even where the bytes go on.
        SearchCase { "matchPastTheLengthIgnored", "xxxabcd", 6, "abcd", 4, -1 },
        SearchCase { "noMatch", "abcdefgh", 8, "hg", 2, -1 }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BinstrstrNullTest, NullPointersGiveNoMatch)
{
    const std::uint8_t bytes[] = { 1, 2, 3, 4 };
    // The lengths are positive here, so only a check of the pointers themselves can give the
    // answer.
    EXPECT_EQ(binstrstr(nullptr, 4, bytes, 1), nullptr);
    EXPECT_EQ(binstrstr(bytes, 4, nullptr, 1), nullptr);
}

// ---- entry look-up -------------------------------------------------------

// A 10000-byte index array on the heap, exactly sized, zero beyond what a
// test writes.
class LookUpTest : public ::testing::Test {
protected:
    // Does no bounds check: `at` plus the number of bytes must stay within kIndexCapacity.
    void put(std::size_t at, const Bytes& bytes) { std::copy(bytes.begin(), bytes.end(), index.get() + at); }
    // The span covers the whole array while `length` is the index length, which lets a test tell
    // the limit of the search from the limit of the memory.
    std::optional<archive::EntryRange> lookUp(std::int32_t length, std::uint32_t checksum)
    {
        return archive::lookUpEntry(std::span<const std::uint8_t>(index.get(), archive::kIndexCapacity), length, checksum);
    }

    // The trailing () zero-fills the array; the tests that read offsets beyond the index length
    // count on those zeros.
    std::unique_ptr<std::uint8_t[]> index { new std::uint8_t[archive::kIndexCapacity]() };
};

TEST_F(LookUpTest, RecordsAreFoundWhereverTheyStand)
{
    // A record is 12 bytes, three big-endian numbers: checksum, start, end. Two of them make the
    // index length of 24 used below.
    put(0, record(0x11111111, 0, 10));
    put(12, record(0x22222222, 10, 30));
    EXPECT_EQ(lookUp(24, 0x11111111), (archive::EntryRange { 0, 10 }));
    EXPECT_EQ(lookUp(24, 0x22222222), (archive::EntryRange { 10, 30 }));
    EXPECT_EQ(lookUp(24, 0x33333333), std::nullopt);
}

TEST_F(LookUpTest, AChecksumAtAnUnalignedPositionIsTakenFromThere)
{
    // Five stray bytes, then a record: the match is at 5 and the offsets are
    // the eight bytes after it.
    put(0, { 9, 9, 9, 9, 9 });
    put(5, record(0xCAFEBABE, 1234, 5678));
    // The record fills positions 5 to 16, so 17 is the length that just holds it. A search in
    // steps of 12 would miss it.
    EXPECT_EQ(lookUp(17, 0xCAFEBABE), (archive::EntryRange { 1234, 5678 }));
}

TEST_F(LookUpTest, TheLowerOfTwoEqualChecksumsWins)
{
    put(0, record(0x0BADF00D, 100, 200));
    put(12, record(0x0BADF00D, 300, 400));
    // "Lower" means the position in the index: the record at 0 hides the one at 12.
    EXPECT_EQ(lookUp(24, 0x0BADF00D), (archive::EntryRange { 100, 200 }));
}

TEST_F(LookUpTest, ChecksumBytesInsideOtherFieldsShadowTheRealRecord)
{
    // An index that breaks the uniqueness rule: the search stops at the
    // first position holding the four bytes, whatever field they are in.
    // Here the first record's end offset holds the second one's checksum.
    put(0, record(0x01010101, 0, static_cast<std::int32_t>(0xABCDEF01)));
    put(12, record(0xABCDEF01, 5, 6));
    // The match is at 8, in the first record's end field. The start is then read from 12..15, the
    // second record's checksum, and the end from 16..19, its start offset 5.
    EXPECT_EQ(lookUp(24, 0xABCDEF01), (archive::EntryRange { static_cast<std::int32_t>(0xABCDEF01), 5 }));

    // And here the bytes straddle the end offset and the next checksum.
    put(0, record(0x01010101, 0, 0x00ABCDEF));
    put(12, record(0xABCDEFAB, 5, 6));
    // Bytes 9..12 are AB CD EF AB, the last three of the end offset and the first of the next
    // checksum. The start comes from 13..16, CD EF AB 00, and the end from 17..20, 00 00 05 00.
    EXPECT_EQ(lookUp(24, 0xABCDEFAB), (archive::EntryRange { static_cast<std::int32_t>(0xCDEFAB00), 0x500 }));
}

TEST_F(LookUpTest, OnlyTheIndexLengthIsSearched)
{
    put(0, record(0x01020304, 1, 2));
    // This checksum stands at 24..27, so it needs an index length of at least 28.
    put(24, record(0x0A0B0C0D, 3, 4));
    EXPECT_EQ(lookUp(24, 0x0A0B0C0D), std::nullopt);
    EXPECT_EQ(lookUp(27, 0x0A0B0C0D), std::nullopt); // three of its four bytes
    // The length limits only where the four checksum bytes may lie. The offsets at 28..35 are past
    // it and are still read from the array.
    EXPECT_EQ(lookUp(28, 0x0A0B0C0D), (archive::EntryRange { 3, 4 }));
    EXPECT_EQ(lookUp(0, 0x01020304), std::nullopt);
    // A negative length must act like zero; turned into an unsigned size it would become a huge
    // one.
    EXPECT_EQ(lookUp(-12, 0x01020304), std::nullopt);
}

TEST_F(LookUpTest, OffsetsPastTheIndexLengthReadTheZerosBeyondIt)
{
    // An index of 10 bytes: checksum at 2..5, start at 6..9, end beyond S.
    put(2, { 0x7E, 0x57, 0xC0, 0xDE, 0x00, 0x00, 0x01, 0x00 });
    // Bytes 6..9 are 00 00 01 00, which is 256; the end at 10..13 lies past the index and reads as
    // zero.
    EXPECT_EQ(lookUp(10, 0x7E57C0DE), (archive::EntryRange { 256, 0 }));
}

TEST_F(LookUpTest, AMatchInTheLastBytesOfTheArrayReadsNothingBeyondIt)
{
    // The offsets would lie past the 10000-byte array: they read as zero and
    // the sanitizer build sees no read outside it.
    put(9996, { 0xFE, 0xED, 0xFA, 0xCE });
    EXPECT_EQ(lookUp(10000, 0xFEEDFACE), (archive::EntryRange { 0, 0 }));
    // Only part of the end field fits here. The start is 9994..9997, 00 00 FE ED, the last two
    // bytes coming from the earlier put(). The end has FA CE at 9998..9999 and two missing bytes
    // taken as zero, giving 0xFACE0000.
    put(9990, { 0xAB, 0xAD, 0x1D, 0xEA, 0x00, 0x00 });
    EXPECT_EQ(lookUp(10000, 0xABAD1DEA), (archive::EntryRange { 0xFEED, static_cast<std::int32_t>(0xFACE0000) }));
    // A length beyond the array is held to it.
    EXPECT_EQ(lookUp(20000, 0xFEEDFACE), (archive::EntryRange { 0, 0 }));
}

// ---- index loading -------------------------------------------------------

const Key kKey = keyFromHex("5b1f0c3e8a27d4469e03b7c2f1586a9d");

// What one call of loadIndex left behind. headerSz starts at 0, so a refused load that does not
// touch it also shows 0.
struct LoadedIndex {
    archive::IndexLoad load;
    std::unique_ptr<std::uint8_t[]> headerData { new std::uint8_t[archive::kIndexCapacity] };
    std::int32_t headerSz = 0;
};

// Loads `archiveBytes` into an index array first filled with 0x5A, so that
// an untouched array can be told from a cleared one.
std::unique_ptr<LoadedIndex> load(const Bytes& archiveBytes, const Key& key = kKey)
{
    auto result = std::make_unique<LoadedIndex>();
    std::fill(result->headerData.get(), result->headerData.get() + archive::kIndexCapacity, 0x5A);
    archive::MemoryByteSource source(archiveBytes);
    std::uint8_t keyBytes[16];
    std::copy(key.begin(), key.end(), keyBytes);
    // Views the heap block as an array of kIndexCapacity bytes, so that it is passed on with its
    // size in its type.
    auto& headerData = *reinterpret_cast<std::uint8_t(*)[archive::kIndexCapacity]>(result->headerData.get());
    result->load = archive::loadIndex(source, keyBytes, headerData, result->headerSz);
    return result;
}

// The result is entryBytes + index + 4 + 313 bytes long. The filler in front shows that the index
// is found from the end of the file; an entryBytes of 0 leaves the index at the very start.
Bytes archiveWithIndex(const Bytes& index, std::size_t entryBytes = 40)
{
    ArchiveWriter writer(kKey, kNistIV);
    writer.appendRaw(patternBytes(entryBytes, 7));
    writer.setIndex(index);
    return writer.build();
}

class AcceptedSizeTest : public ::testing::TestWithParam<std::uint32_t> { };

TEST_P(AcceptedSizeTest, IndexIsDecipheredWithTheKeyAsIV)
{
    // The size also seeds the pattern. At 833 * 12 = 9996 the loop over the rest checks four zero
    // bytes; at 10000, the full capacity, it has nothing to check.
    Bytes plain = patternBytes(GetParam(), GetParam());
    auto loaded = load(archiveWithIndex(plain));
    ASSERT_EQ(loaded->load.status, archive::IndexStatus::Loaded);
    EXPECT_EQ(loaded->headerSz, static_cast<std::int32_t>(GetParam()));
    EXPECT_EQ(Bytes(loaded->headerData.get(), loaded->headerData.get() + GetParam()), plain);
    // Past the index the array is zero.
    for (std::int32_t i = loaded->headerSz; i < archive::kIndexCapacity; ++i)
        ASSERT_EQ(loaded->headerData[static_cast<std::size_t>(i)], 0) << i;
}

// 13 and 4 are no multiple of 12; every byte still counts.
INSTANTIATE_TEST_SUITE_P(Sizes, AcceptedSizeTest, ::testing::Values(4u, 12u, 13u, 833u * 12u, 10000u), ::testing::PrintToStringParamName());

class RefusedSizeTest : public ::testing::TestWithParam<std::uint32_t> { };

TEST_P(RefusedSizeTest, NothingIsLoaded)
{
    ArchiveWriter writer(kKey, kNistIV);
    // Makes the file long enough to hold even 10001 bytes of index, so that this size is refused
    // for its range and not as TooShort.
    writer.appendRaw(patternBytes(20000, 3));
    writer.setIndex(patternBytes(24, 1));
    writer.setSizeField(GetParam());
    auto loaded = load(writer.build());
    EXPECT_EQ(loaded->load.status, archive::IndexStatus::SizeOutOfRange);
    EXPECT_EQ(loaded->load.sizeField, GetParam());
    EXPECT_EQ(loaded->headerSz, 0);
    // The 0x5A filling from load() must still be there: a refused size may not even clear the
    // array.
    for (std::int32_t i = 0; i < archive::kIndexCapacity; ++i)
        ASSERT_EQ(loaded->headerData[static_cast<std::size_t>(i)], 0x5A) << i;
}

// 3 and 10001 lie just outside the accepted range of 4 to 10000. The last two values would be
// negative as signed 32-bit numbers, and sizeField must still report them unsigned.
INSTANTIATE_TEST_SUITE_P(Sizes, RefusedSizeTest, ::testing::Values(0u, 3u, 10001u, 0x80000000u, 0xFFFFFFFFu), ::testing::PrintToStringParamName());

TEST(LoadIndexTest, ArchivesTooShortForTheSizeFieldOrTheIndexAreRefused)
{
    // Shorter than the size field and trailer.
    EXPECT_EQ(load(Bytes(316, 0))->load.status, archive::IndexStatus::TooShort);
    // The least length is 4 + 313 = 317, so 316 is one byte short; an empty file must not make the
    // subtraction wrap round.
    EXPECT_EQ(load(Bytes())->load.status, archive::IndexStatus::TooShort);

    // A size field announcing one byte more index than the file holds.
    Bytes exact = archiveWithIndex(patternBytes(24, 2), 0);
    ASSERT_EQ(exact.size(), 24u + 4 + 313);
    EXPECT_EQ(load(exact)->load.status, archive::IndexStatus::Loaded);
    ArchiveWriter writer(kKey, kNistIV);
    writer.setIndex(patternBytes(24, 2));
    // Needs 25 + 317 = 342 bytes, while the file has 341.
    writer.setSizeField(25);
    auto refused = load(writer.build());
    EXPECT_EQ(refused->load.status, archive::IndexStatus::TooShort);
    EXPECT_EQ(refused->headerSz, 0);
}

TEST(LoadIndexTest, TheTrailerIsNeverRead)
{
    Bytes plain = patternBytes(36, 11);
    Bytes archiveBytes = archiveWithIndex(plain);
    // Flips one trailer byte at a time, each in a fresh copy, so a failure names the byte that
    // mattered.
    for (std::size_t i = archiveBytes.size() - 313; i < archiveBytes.size(); ++i) {
        Bytes changed = archiveBytes;
        changed[i] ^= 0xFF;
        auto loaded = load(changed);
        ASSERT_EQ(loaded->load.status, archive::IndexStatus::Loaded) << i;
        ASSERT_EQ(Bytes(loaded->headerData.get(), loaded->headerData.get() + 36), plain) << i;
    }
}

TEST(LoadIndexTest, TheFourBytesBeforeTheTrailerAreTheSize)
{
    Bytes archiveBytes = archiveWithIndex(patternBytes(36, 11), 100);
    // 317 is the 4-byte size field plus the 313-byte trailer. The field is big-endian, so field +
    // 3 is its lowest byte.
    std::size_t field = archiveBytes.size() - 317;
    // 36 -> 37: one byte more of what lies before the index becomes its start.
    Bytes larger = archiveBytes;
    larger[field + 3] = 37;
    EXPECT_EQ(load(larger)->headerSz, 37);
    // Any of the upper three bytes set pushes it past 10000.
    for (std::size_t i = 0; i < 3; ++i) {
        Bytes changed = archiveBytes;
        // Even the lowest of the three is enough: 0x80 in field + 2 makes 0x8024, which is 32804.
        changed[field + i] = 0x80;
        EXPECT_EQ(load(changed)->load.status, archive::IndexStatus::SizeOutOfRange) << i;
    }
}

TEST(LoadIndexTest, DecipheringMatchesCryptoPPEncryption)
{
    // The same index enciphered by Crypto++'s own encryption direction, with
    // the key as IV, deciphers to the plaintext.
    Bytes plain = patternBytes(1000, 5);
    // 1000 bytes are 62 blocks of 16 and 8 bytes more, so the short last block is covered too.
    Bytes cipher(plain.size());
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption encryption(kKey.data(), 16, kKey.data());
    encryption.ProcessData(cipher.data(), plain.data(), plain.size());
    // Puts the archive together without ArchiveWriter, as entry bytes, cipher, size and trailer,
    // so that a mistake shared by the writer and the loader would show here.
    Bytes archiveBytes = patternBytes(50, 9);
    archiveBytes.insert(archiveBytes.end(), cipher.begin(), cipher.end());
    putBigEndian(archiveBytes, 1000);
    archiveBytes.resize(archiveBytes.size() + 313, 0);
    auto loaded = load(archiveBytes);
    ASSERT_EQ(loaded->load.status, archive::IndexStatus::Loaded);
    EXPECT_EQ(Bytes(loaded->headerData.get(), loaded->headerData.get() + 1000), plain);
    // And the hand-built writer agrees with Crypto++ byte for byte.
    EXPECT_EQ(encipher(kKey, kKey, plain), cipher);
}

// Ties the test-side cipher to published values; the archives made by ArchiveWriter are only as
// right as this helper.
TEST(CipherTest, HandBuiltCFBMatchesTheNISTVectors)
{
    EXPECT_EQ(encipher(kNistKey, kNistIV, kNistPlaintext), kNistCiphertext);
    EXPECT_EQ(decipher(kNistKey, kNistIV, kNistCiphertext), kNistPlaintext);
}

TEST(CipherTest, DecipherInPlaceMatchesTheNISTDecryptVector)
{
    // Works on a copy because the ciphertext is overwritten. Each block of it is still the
    // feedback for the next one, so deciphering in place must save it first; the four blocks of
    // the vector would show its loss.
    Bytes bytes = kNistCiphertext;
    std::uint8_t key[16];
    std::uint8_t iv[16];
    std::copy(kNistKey.begin(), kNistKey.end(), key);
    std::copy(kNistIV.begin(), kNistIV.end(), iv);
    archive::decipherInPlace(bytes, key, iv);
    EXPECT_EQ(bytes, kNistPlaintext);
}

// ---- readIndex -------------------------------------------------------------

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct ReadingCase {
    const char* label;
    Bytes index;
    std::int64_t archiveLength;
    std::vector<archive::IndexRecord> records;
    std::vector<std::pair<std::int32_t, std::int32_t>> strays; // position, length
    bool plausible;
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.label; }

class ReadIndexTest : public ::testing::TestWithParam<ReadingCase> { };

TEST_P(ReadIndexTest, FindsTheRecordsTheLookUpFindsAndTheBytesThatAreNone)
{
    const ReadingCase& c = GetParam();
    // The index as it is loaded: zero past its length.
    Bytes array = c.index;
    array.resize(archive::kIndexCapacity, 0);
    archive::IndexReading reading = archive::readIndex(array, static_cast<std::int32_t>(c.index.size()), c.archiveLength);
    EXPECT_EQ(reading.length, static_cast<std::int32_t>(c.index.size()));
    ASSERT_EQ(reading.records.size(), c.records.size());
    std::int32_t recordBytes = 0;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        const archive::IndexRecord& record = reading.records[i];
        EXPECT_EQ(record.position, c.records[i].position) << i;
        EXPECT_EQ(record.checksum, c.records[i].checksum) << i;
        EXPECT_EQ(record.range, c.records[i].range) << i;
        EXPECT_EQ(record.foundAt, c.records[i].foundAt) << i;
        // A record the look-up uses is what the look-up gives for its checksum.
        if (record.usedByLookUp()) {
            EXPECT_EQ(archive::lookUpEntry(array, reading.length, record.checksum), record.range) << i;
        }
        recordBytes += std::min(archive::kRecordSize, reading.length - record.position);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> strays;
    std::int32_t strayBytes = 0;
    for (const archive::StrayBytes& run : reading.strays) {
        strays.emplace_back(run.position, run.length);
        strayBytes += run.length;
    }
    EXPECT_EQ(strays, c.strays);
    EXPECT_EQ(reading.recordBytes, recordBytes);
    EXPECT_EQ(reading.strayBytes, strayBytes);
    EXPECT_EQ(reading.recordBytes + reading.strayBytes, reading.length);
    EXPECT_EQ(reading.plausible(), c.plausible);
}

// An index of three records deciphered with another key than it was
// enciphered with.
Bytes noiseIndex()
{
    Bytes plain = joined({ record(0x11111111, 0, 300), record(0x22222222, 300, 600), record(0x33333333, 600, 900) });
    Key other = kNistKey;
    other[15] ^= 0x80;
    return decipher(other, other, encipher(kNistKey, kNistKey, plain));
}

INSTANTIATE_TEST_SUITE_P(Indexes, ReadIndexTest,
    ::testing::Values(
        ReadingCase { "alignedAsPacked",
            joined({ record(0x11111111, 0, 10), record(0x22222222, 10, 400), record(0x33333333, 400, 400) }), 1000,
            { { 0, 0x11111111, { 0, 10 }, 0 }, { 12, 0x22222222, { 10, 400 }, 12 }, { 24, 0x33333333, { 400, 400 }, 24 } }, {}, true },
        ReadingCase { "recordToTheFilesLastByte", record(0x11111111, 900, 1000), 1000, { { 0, 0x11111111, { 900, 1000 }, 0 } }, {}, true },
        // Three stray bytes, two records of the same checksum, one stray
        // byte: the look-up uses the first record and never reaches the
        // second.
        ReadingCase { "unalignedWithTwoRecordsOfOneChecksum",
            joined({ { 9, 9, 9 }, record(0x0BADF00D, 100, 200), record(0x0BADF00D, 300, 400), { 9 } }), 1000,
            { { 3, 0x0BADF00D, { 100, 200 }, 3 }, { 15, 0x0BADF00D, { 300, 400 }, 3 } }, { { 0, 3 }, { 27, 1 } }, true },
        ReadingCase { "strayBytesBetweenRecords",
            joined({ record(0x11111111, 0, 10), { 0xEE, 0xEE, 0xEE, 0xEE, 0xEE }, record(0x22222222, 10, 20) }), 1000,
            { { 0, 0x11111111, { 0, 10 }, 0 }, { 17, 0x22222222, { 10, 20 }, 17 } }, { { 12, 5 } }, true },
        // The second record points past the file; none of the twelve byte
        // positions in it starts twelve bytes that fit.
        ReadingCase { "oneRecordOutsideTheFile",
            joined({ record(0x11111111, 0, 10), record(0x22222222, 0x40404040, 0x40404040), record(0x33333333, 10, 20) }), 1000,
            { { 0, 0x11111111, { 0, 10 }, 0 }, { 24, 0x33333333, { 10, 20 }, 24 } }, { { 12, 12 } }, true },
        // No twelve bytes fit; the last four do, with zeros after them.
        ReadingCase { "endBeforeStart", joined({ record(0x11111111, 50, 40), { 0xEE } }), 1000,
            { { 9, 0x000028EE, { 0, 0 }, 9 } }, { { 0, 9 } }, false },
        // The first record's end offset holds the second one's checksum:
        // the look-up stops there and never reaches the second record.
        ReadingCase { "checksumInAnEarlierEndOffset",
            joined({ record(0x01010101, 0, 512), record(0x00000200, 5, 6) }), 1000,
            { { 0, 0x01010101, { 0, 512 }, 0 }, { 12, 0x00000200, { 5, 6 }, 8 } }, {}, true },
        // The size field cut the last record after its checksum and the
        // first byte of its start: the look-up reads the rest as zeros, so it
        // serves an empty entry for that checksum.
        ReadingCase { "lastRecordCutAfterFiveBytes",
            joined({ record(0x11111111, 0, 10), record(0x22222222, 10, 20), { 0x33, 0x33, 0x33, 0x33, 0x00 } }), 1000,
            { { 0, 0x11111111, { 0, 10 }, 0 }, { 12, 0x22222222, { 10, 20 }, 12 }, { 24, 0x33333333, { 0, 0 }, 24 } }, {}, true },
        // Cut after its start (40): start 40 and end 0 fit no file; the last
        // four bytes, read as a checksum with zeros after them, do.
        ReadingCase { "lastRecordCutAfterEightBytes",
            joined({ record(0x11111111, 0, 10), record(0x22222222, 10, 20), { 0x33, 0x33, 0x33, 0x33, 0, 0, 0, 40 } }), 1000,
            { { 0, 0x11111111, { 0, 10 }, 0 }, { 12, 0x22222222, { 10, 20 }, 12 }, { 28, 40, { 0, 0 }, 28 } }, { { 24, 4 } }, true },
        ReadingCase { "fourBytes", { 0xCA, 0xFE, 0xBA, 0xBE }, 1000, { { 0, 0xCAFEBABE, { 0, 0 }, 0 } }, {}, true },
        // Noise: no twelve bytes fit, only the last four with the zeros
        // after them (what the look-up would serve for that checksum is an
        // empty entry).
        ReadingCase { "noiseOfAnotherKey", noiseIndex(), 1300,
            { { 32, bigEndianAt(noiseIndex(), 32), { 0, 0 }, 32 } }, { { 0, 32 } }, false }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReadIndexTest, ReadsOnlyTheGivenLength)
{
    Bytes index = joined({ record(1, 0, 10), record(2, 0, 99999) });
    EXPECT_EQ(archive::readIndex(index, 12, 100).records.size(), 1u);
    EXPECT_EQ(archive::readIndex(index, 12, 100).strayBytes, 0);
    EXPECT_EQ(archive::readIndex(index, 24, 100).strayBytes, 8);
    // Held to the bytes there are.
    EXPECT_EQ(archive::readIndex(index, 100000, 100).length, 24);
    archive::IndexReading none = archive::readIndex(index, -1, 100);
    EXPECT_EQ(none.length, 0);
    EXPECT_TRUE(none.records.empty());
    EXPECT_TRUE(none.strays.empty());
}

// ---- initMainApp ---------------------------------------------------------

class InitMainAppTest : public ControllerTest {
protected:
    // Gives the controller the key that the archives are enciphered with and names the archive in
    // the fake bundle. No file exists yet; a test writes its own before it calls initMainApp().
    InitMainAppTest()
    {
        std::copy(kKey.begin(), kKey.end(), controller.key1);
        archivePath = folder.path() / "pendrovale.bin";
        fake.bundle.m_resources["pendrovale.bin"] = archivePath.string();
    }

    TemporaryDirectory folder;
    std::filesystem::path archivePath;
};

TEST_F(InitMainAppTest, LoadsTheIndexOfTheBundleArchive)
{
    Bytes plain = patternBytes(120, 4);
    writeFile(archivePath, archiveWithIndex(plain));
    controller.initMainApp();
    EXPECT_TRUE(fake.calls.contains("bundle.pathForResource pendrovale.bin"));
    // Stops the test on a wrong size, since the comparisons below take 120 as the end of the
    // index.
    ASSERT_EQ(controller.headerSz, 120);
    EXPECT_EQ(Bytes(controller.headerData, controller.headerData + 120), plain);
    for (int i = 120; i < archive::kIndexCapacity; ++i)
        ASSERT_EQ(controller.headerData[i], 0) << i;
    // The table is rebuilt, to the same values.
    EXPECT_EQ(controller.MyCRC32.table()[1], 0x77073096u);
}

TEST_F(InitMainAppTest, AMissingUnreadableOrRefusedArchiveLeavesTheIndexEmpty)
{
    // The ASSERT leaves only this lambda, so the later cases still run; `what` tells which one
    // failed. They share one controller, and each call must leave it empty.
    auto expectEmpty = [this](const char* what) {
        EXPECT_EQ(controller.headerSz, 0) << what;
        for (auto byte : controller.headerData)
            ASSERT_EQ(byte, 0) << what;
    };

    fake.bundle.m_resources.clear();
    controller.initMainApp();
    expectEmpty("no resource");

    fake.bundle.m_resources["pendrovale.bin"] = archivePath.string();
    controller.initMainApp();
    expectEmpty("no file");

    // A folder passes a mere check that the path exists. It has to go again before the archive
    // files below can be written under the same name.
    std::filesystem::create_directory(archivePath);
    controller.initMainApp();
    expectEmpty("a folder");
    std::filesystem::remove(archivePath);

    ArchiveWriter writer(kKey, kNistIV);
    writer.setIndex(patternBytes(24, 1));
    writer.setSizeField(10001);
    writeFile(archivePath, writer.build());
    controller.initMainApp();
    expectEmpty("size 10001");

    // 200 bytes are fewer than the 317 of size field and trailer.
    writeFile(archivePath, Bytes(200, 0));
    controller.initMainApp();
    expectEmpty("too short");
    // None of these refusals is logged; the log line is for an index that loads but is not
    // plausible, as in the next test.
    EXPECT_TRUE(fake.log.m_lines.empty());
}

TEST_F(InitMainAppTest, AnArchiveOfOtherKeyMaterialIsSaidOnceInTheLog)
{
    auto makeArchive = [](const Key& key) {
        ArchiveWriter writer(key, kNistIV);
        for (int i = 0; i < 5; ++i)
            writer.addEntry("DATA/MOVIE" + std::to_string(i) + ".SWF", patternBytes(300, static_cast<std::uint32_t>(i)));
        return writer.build();
    };

    writeFile(archivePath, makeArchive(kKey));
    controller.initMainApp();
    EXPECT_TRUE(fake.log.m_lines.empty());

    Key other = kKey;
    other[0] ^= 0x01;
    Bytes archive = makeArchive(other);
    writeFile(archivePath, archive);
    controller.initMainApp();
    ASSERT_EQ(fake.log.m_lines.size(), 1u);
    const std::string& line = fake.log.m_lines[0];
    EXPECT_NE(line.find("The content archive " + archivePath.string() + " does not decipher to a plausible index with this build's key material"), std::string::npos) << line;
    // Noise: all but the last four bytes (see ReadIndexTest).
    EXPECT_NE(line.find(": 56 of its 60 index bytes belong to no record of an entry inside the file (" + std::to_string(archive.size()) + " bytes)"), std::string::npos) << line;
    // The index is kept as it deciphered.
    EXPECT_EQ(controller.headerSz, 60);
}

TEST_F(InitMainAppTest, AnUnalignedIndexThatTheLookUpServesIsNotReported)
{
    // Three stray bytes, two records of one checksum, a record of another
    // and one stray byte: 40 bytes, no record at a multiple of 12.
    ArchiveWriter writer(kKey, kNistIV);
    ArchiveWriter::Range first = writer.addEntry("DATA/A.SWF", patternBytes(300, 1));
    ArchiveWriter::Range second = writer.addEntry("DATA/B.SWF", patternBytes(200, 2));
    Bytes index = joined({ { 9, 9, 9 }, record(referenceCrc32("DATA/A.SWF"), first.start, first.end), record(referenceCrc32("DATA/A.SWF"), second.start, second.end),
        record(referenceCrc32("DATA/B.SWF"), second.start, second.end), { 9 } });
    writer.setIndex(index);
    writeFile(archivePath, writer.build());
    controller.initMainApp();
    EXPECT_TRUE(fake.log.m_lines.empty()) << fake.log.m_lines[0];
    ASSERT_EQ(controller.headerSz, 40);
    EXPECT_EQ(archive::lookUpEntry(controller.headerData, controller.headerSz, referenceCrc32("DATA/A.SWF")), (archive::EntryRange { first.start, first.end }));
}

} // namespace
