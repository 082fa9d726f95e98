#include "archive/CCRC32.h"

CCRC32::CCRC32()
{
    Initialize();
}

CCRC32::~CCRC32() = default;

void CCRC32::Initialize()
{
    // The generator polynomial, most significant bit first.
    constexpr std::uint32_t polynomial = 0x04C11DB7;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ polynomial : (r << 1);
        ulTable[i] = Reflect(r, 32);
    }
}

std::uint32_t CCRC32::Reflect(std::uint32_t value, std::int8_t width) const
{
    // Widths above 32 would move bits past the top of the result; they are
    // dropped rather than shifted out of range.
    std::uint32_t result = 0;
    for (int k = 0; k < width && k < 32; ++k) {
        int target = width - 1 - k;
        if ((value & (std::uint32_t(1) << k)) && target < 32)
            result |= std::uint32_t(1) << target;
    }
    return result;
}

void CCRC32::PartialCRC(std::uint32_t* crc, const std::uint8_t* data, std::uint32_t length) const
{
    std::uint32_t c = *crc;
    for (std::uint32_t i = 0; i < length; ++i)
        c = (c >> 8) ^ ulTable[(c ^ data[i]) & 0xFF];
    *crc = c;
}

std::uint32_t CCRC32::FullCRC(const std::uint8_t* data, std::uint32_t length) const
{
    if (length == 0)
        return 0;
    std::uint32_t c = 0xFFFFFFFFu;
    PartialCRC(&c, data, length);
    return c ^ 0xFFFFFFFFu;
}
