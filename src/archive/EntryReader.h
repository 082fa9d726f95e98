#pragma once

#include "archive/ArchiveIndex.h"
#include "archive/ByteSource.h"

#include <cstdint>
#include <functional>
#include <span>

namespace archive {

// The size of the pieces an archive entry is delivered in.
inline constexpr std::int32_t kChunkSize = 524288;

// Receives the deciphered pieces of an entry, in order.
using PieceSink = std::function<void(std::span<const std::uint8_t>)>;

// Deciphers the entry `range` of `archive` as one CFB-128 stream under `key`
// and `iv`, reading it in pieces of kChunkSize bytes (the last one holds
// what remains) and handing each piece to `deliver` before the next is read.
// An empty entry is delivered as one empty piece. Memory use stays at one
// chunk whatever the entry's size.
//
// A range that ends before it starts, or starts before the file, delivers
// nothing and gives false. The caller checks beforehand that the range fits
// the archive; should the archive still come up short (it shrank under us),
// the missing bytes are delivered as zeros, so that the pieces always add up
// to the range's length, and the result is false.
bool decipherEntry(ByteSource& archive, EntryRange range, const std::uint8_t (&key)[kKeySize], const std::uint8_t (&iv)[kKeySize], const PieceSink& deliver);

} // namespace archive
