#include "archive/EntryReader.h"


#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace archive {

namespace {

// Aligned for the block cipher's wide loads and stores.
struct alignas(16) ChunkBuffer {
    std::uint8_t bytes[kChunkSize];
};

} // namespace

bool decipherEntry(ByteSource& archive, EntryRange range, const std::uint8_t (&key)[kKeySize], const std::uint8_t (&iv)[kKeySize], const PieceSink& deliver)
{
    // One buffer for the whole answer, left uninitialised: every byte handed
    // on is written first.
    std::unique_ptr<ChunkBuffer> buffer(new ChunkBuffer);
    // One stream for the whole entry: it runs on across chunk boundaries.
    CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption decipher(key, kKeySize, iv);

    if (range.start < 0 || range.end < range.start)
        return false;
    bool complete = true;
    std::int32_t total = range.end - range.start;
    std::int32_t sent = 0;
    std::int32_t chunk = kChunkSize;
    std::int64_t position = range.start;
    do {
        // Widened: near 2 GiB, sent + chunk would not fit 32 bits.
        if (std::int64_t(sent) + chunk >= total)
            chunk = total - sent;
        auto size = static_cast<std::size_t>(chunk);
        std::int64_t got = 0;
        if (complete && size > 0)
            got = archive.readAt(position, std::span(buffer->bytes, size));
        if (got < 0)
            got = 0;
        auto read = static_cast<std::size_t>(got);
        if (read > 0)
            decipher.ProcessData(buffer->bytes, buffer->bytes, read);
        if (read < size) {
            complete = false;
            std::memset(buffer->bytes + read, 0, size - read);
        }
        deliver(std::span<const std::uint8_t>(buffer->bytes, size));
        position += chunk;
        sent += chunk;
    } while (sent < total);
    return complete;
}

} // namespace archive
