#pragma once

#include "posix/Files.h"

#include <cstdint>
#include <span>

namespace archive {

// Random-access bytes of an archive. The readers take one of these rather
// than a file, so that tests and fuzzers can hand them bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The length in bytes, or -1 when it cannot be told.
    virtual std::int64_t length() = 0;

    // Reads up to buffer.size() bytes from `offset` and returns how many were
    // read: fewer only at the end of the source, -1 on failure.
    virtual std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> buffer) = 0;
};

// Bytes held in memory by someone else; they must outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    std::int64_t length() override { return static_cast<std::int64_t>(m_bytes.size()); }
    std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> buffer) override;

private:
    std::span<const std::uint8_t> m_bytes;
};

// An open file. Reads that follow each other need no seek in between.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(posix::FileHandle& handle)
        : m_handle(handle)
    {
    }
    std::int64_t length() override;
    std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> buffer) override;

private:
    posix::FileHandle& m_handle;
    // Where the handle stands, or -1 when that is not known.
    std::int64_t m_position = -1;
};

} // namespace archive
