/*
 * Answers reads at any offset, either from bytes in memory or through an open file handle. The
 * file source notes where its handle stands after each operation, so a read that begins where the
 * last one ended skips the seek.
 */
#include "archive/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace archive {

std::int64_t MemoryByteSource::readAt(std::int64_t offset, std::span<std::uint8_t> buffer)
{
    if (offset < 0)
        return -1;
    auto size = static_cast<std::int64_t>(m_bytes.size());
    if (offset >= size)
        return 0;
    auto count = static_cast<std::size_t>(std::min<std::int64_t>(size - offset, static_cast<std::int64_t>(buffer.size())));
    if (count > 0)
        std::memcpy(buffer.data(), m_bytes.data() + offset, count);
    return static_cast<std::int64_t>(count);
}

std::int64_t FileByteSource::length()
{
    // Measuring leaves the handle at the end, which is recorded so that the next read from
    // elsewhere seeks first.
    std::int64_t end = m_handle.seekToEndOfFile();
    m_position = end;
    return end;
}

std::int64_t FileByteSource::readAt(std::int64_t offset, std::span<std::uint8_t> buffer)
{
    if (offset != m_position) {
        if (!m_handle.seekToFileOffset(offset)) {
            m_position = -1;
            return -1;
        }
        m_position = offset;
    }
    std::int64_t got = m_handle.readDataOfLength(buffer.data(), buffer.size());
    // After a failure the position is unknown; -1 equals no valid offset, which forces a seek
    // before the next read.
    m_position = got < 0 ? -1 : m_position + got;
    return got;
}

} // namespace archive
