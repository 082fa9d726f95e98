#pragma once

// The few facts that the host reads from a movie's header before it plays,
// and the host movie made to fit the main movie.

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

// The host movie with the main movie's stage size and frame rate. The main
// movie replaces the host movie on level 0, but the player keeps the stage
// and the frame rate of the first movie it played, so the host movie has to
// bring the main movie's. Nothing when `host` is no uncompressed SWF.
std::optional<std::vector<std::uint8_t>> hostMovieFittedTo(std::span<const std::uint8_t> host, const MovieHeader& main);

} // namespace moviehost
