#pragma once

#include <cstdint>

// The standard CRC-32 (IEEE 802.3), table-driven. Every value is exactly 32
// bits wide and all arithmetic is modulo 2^32.
class CCRC32 {
public:
    // Builds the table.
    CCRC32();
    ~CCRC32();

    // (Re)builds the table; running it again gives the same table.
    void Initialize();

    // The low `width` bits of `value` in reverse order; 0 for a width of 0 or less.
    std::uint32_t Reflect(std::uint32_t value, std::int8_t width) const;

    // Feeds `length` bytes to the running value `*crc`, with no initial or
    // final inversion: seed it with 0xFFFFFFFF and invert the final value.
    void PartialCRC(std::uint32_t* crc, const std::uint8_t* data, std::uint32_t length) const;

    // The CRC-32 of `length` bytes at `data`; 0 for no bytes, without reading `data`.
    std::uint32_t FullCRC(const std::uint8_t* data, std::uint32_t length) const;

    const std::uint32_t* table() const { return ulTable; }

private:
    std::uint32_t ulTable[256];
};
