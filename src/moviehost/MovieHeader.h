#pragma once

// The few facts that the host reads from a movie's header before it plays,
// and the main movie with the host's actions in front of its first frame.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace moviehost {

struct MovieHeader {
    std::uint8_t version = 0;
    // The stage RECT and the frame rate, as the header holds them.
    std::vector<std::uint8_t> frameRectAndRate;
    std::uint16_t frameCount = 0;
    // Where the tags start, counted in the uncompressed movie.
    std::size_t tagsOffset = 0;
    // The colour of the movie's SetBackgroundColor tag, if it has one before
    // its first frame ends.
    std::optional<std::uint32_t> backgroundRGB;
};

// Reads the header of an uncompressed movie ("FWS" and the tags after it);
// `bytes` may end early, as long as the header is whole. Nothing when the
// bytes are no uncompressed SWF.
std::optional<MovieHeader> readUncompressedMovieHeader(std::span<const std::uint8_t> bytes);

// Reads the header of a movie, uncompressed ("FWS") or compressed with zlib
// ("CWS", of which only the start is inflated). Nothing when the bytes are
// neither, or too little of them inflates to hold the header.
std::optional<MovieHeader> readMovieHeader(std::span<const std::uint8_t> bytes);

// The main movie as the player gets it: uncompressed, with a DoAction tag
// holding `actions` (a DoAction body, ending in its zero byte) in front of
// the tags of its first frame, after a FileAttributes tag that leads them
// (players read that one first). So the actions run before any of the
// movie's own, in the movie's own root, SWF version and globals. Nothing
// when they could not run there: the bytes are no SWF (or a compressed one
// that does not inflate), its version is below 6 (no _global, no
// ExternalInterface), or it is an ActionScript 3 movie.
std::optional<std::vector<std::uint8_t>> movieWithActionsFirst(std::span<const std::uint8_t> movie, std::span<const std::uint8_t> actions);

} // namespace moviehost
