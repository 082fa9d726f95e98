#pragma once

// Test-side helpers for the content archive, written apart from the
// application's own reader: a bitwise CRC-32, CFB-128 built by hand on the
// raw AES block cipher, and an archive writer and reader.

#include "support/Files.h"
#include "support/Hex.h"
#include "support/TemporaryDirectory.h"

#include <cryptopp/aes.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace archivetest {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;

using testsupport::bytesFromHex;
using testsupport::readFile;
using testsupport::TemporaryDirectory;
using testsupport::writeFile;

// The key that 32 hex digits spell; throws std::invalid_argument for any
// other number of bytes.
inline Key keyFromHex(const std::string& hex)
{
    Bytes bytes = bytesFromHex(hex);
    Key key {};
    if (bytes.size() != key.size())
        throw std::invalid_argument("a key is 32 hex digits: " + hex);
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

inline Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// `length` bytes that differ from position to position and from seed to seed.
inline Bytes patternBytes(std::size_t length, std::uint32_t seed)
{
    Bytes bytes(length);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 23);
    }
    return bytes;
}

// CRC-32 one bit at a time with the reversed polynomial.
inline std::uint32_t referenceCrc32(const std::string& text)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : text) {
        c ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    }
    return text.empty() ? 0 : c ^ 0xFFFFFFFFu;
}

// The NIST SP 800-38A CFB-128 example (F.3.13 encrypts, F.3.14 decrypts).
inline const Key kNistKey = keyFromHex("2b7e151628aed2a6abf7158809cf4f3c");
inline const Key kNistIV = keyFromHex("000102030405060708090a0b0c0d0e0f");
inline const Bytes kNistPlaintext = bytesFromHex(
    "6bc1bee22e409f96e93d7e117393172a"
    "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710");
inline const Bytes kNistCiphertext = bytesFromHex(
    "3b3fd92eb72dad20333449f8e83cfb4a"
    "c8a64537a0b3a93fcde3cdad9f1ce58b"
    "26751f67a3cbb140b1808cf187a4f4df"
    "c04b05357c5d1c0eeac4c66f9ff7f2e6");

// CFB with full-block feedback, by hand: each ciphertext block is the
// plaintext XOR the encryption of the previous ciphertext block (the IV for
// the first); a short last block uses the front of the key stream.
inline Bytes cfb128(const Key& key, const Key& iv, const Bytes& input, bool encrypt)
{
    CryptoPP::AES::Encryption block(key.data(), key.size());
    std::uint8_t feedback[16];
    std::copy(iv.begin(), iv.end(), feedback);
    Bytes output(input.size());
    for (std::size_t at = 0; at < input.size(); at += 16) {
        std::uint8_t stream[16];
        block.ProcessBlock(feedback, stream);
        std::size_t n = std::min<std::size_t>(16, input.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            output[at + i] = input[at + i] ^ stream[i];
            feedback[i] = encrypt ? output[at + i] : input[at + i];
        }
    }
    return output;
}

inline Bytes encipher(const Key& key, const Key& iv, const Bytes& plain) { return cfb128(key, iv, plain, true); }
inline Bytes decipher(const Key& key, const Key& iv, const Bytes& cipher) { return cfb128(key, iv, cipher, false); }

inline void putBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline std::uint32_t bigEndianAt(const Bytes& bytes, std::size_t at)
{
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
}

inline Bytes record(std::uint32_t checksum, std::int32_t start, std::int32_t end)
{
    Bytes bytes;
    putBigEndian(bytes, checksum);
    putBigEndian(bytes, static_cast<std::uint32_t>(start));
    putBigEndian(bytes, static_cast<std::uint32_t>(end));
    return bytes;
}

// Writes archives: entries from offset 0, then the enciphered index, its
// 32-bit big-endian size and a 313-byte trailer. Everything the reader
// should not rely on can be set by hand.
class ArchiveWriter {
public:
    ArchiveWriter(Key key, Key iv)
        : m_key(key)
        , m_iv(iv)
    {
    }

    struct Range {
        std::int32_t start;
        std::int32_t end;
    };

    // An entry enciphered as its own stream, with its record in the index.
    Range addEntry(const std::string& name, const Bytes& plain)
    {
        Range range = appendRaw(encipher(m_key, m_iv, plain));
        addRecord(referenceCrc32(name), range.start, range.end);
        return range;
    }

    // Bytes put into the entries region as they are, with no record.
    Range appendRaw(const Bytes& bytes)
    {
        auto start = static_cast<std::int32_t>(m_entries.size());
        m_entries.insert(m_entries.end(), bytes.begin(), bytes.end());
        return Range { start, static_cast<std::int32_t>(m_entries.size()) };
    }

    void addRecord(std::uint32_t checksum, std::int32_t start, std::int32_t end)
    {
        Bytes bytes = record(checksum, start, end);
        m_index.insert(m_index.end(), bytes.begin(), bytes.end());
    }

    // Replaces the deciphered index as a whole.
    void setIndex(Bytes plain) { m_index = std::move(plain); }
    const Bytes& index() const { return m_index; }

    // Writes this value as the size field instead of the index's length.
    void setSizeField(std::uint32_t size) { m_sizeField = size; }
    void setTrailer(Bytes trailer) { m_trailer = std::move(trailer); }

    Bytes build() const
    {
        Bytes archive = m_entries;
        Bytes cipher = encipher(m_key, m_key, m_index);
        archive.insert(archive.end(), cipher.begin(), cipher.end());
        putBigEndian(archive, m_sizeField.value_or(static_cast<std::uint32_t>(m_index.size())));
        Bytes trailer = m_trailer;
        trailer.resize(313, 0xA5);
        archive.insert(archive.end(), trailer.begin(), trailer.end());
        return archive;
    }

private:
    Key m_key;
    Key m_iv;
    Bytes m_entries;
    Bytes m_index;
    std::optional<std::uint32_t> m_sizeField;
    Bytes m_trailer;
};

// The deciphered index of `archive`, read by the layout alone.
inline std::optional<Bytes> readIndex(const Bytes& archive, const Key& key)
{
    if (archive.size() < 317)
        return std::nullopt;
    std::uint32_t size = bigEndianAt(archive, archive.size() - 317);
    if (size < 4 || size > 10000 || archive.size() < 317 + size)
        return std::nullopt;
    auto begin = archive.end() - 317 - static_cast<std::ptrdiff_t>(size);
    return decipher(key, key, Bytes(begin, begin + size));
}

} // namespace archivetest
