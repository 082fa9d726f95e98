/*
 * Turns the text source of a lip-sync track into codes, and codes into the bytes of a lip-sync
 * file. The parser goes through the text once, counting lines for its messages, and stops at the
 * first bad word; the limit on the number of codes is tested at the end. The file builder does not
 * test that limit itself, so its caller has to pass codes that meet it, as the parser's do.
 */
#include "LipSyncSource.h"

#include "lipsync/LipSync.h"

#include <cstring>

namespace tool {

namespace {

// Marks files made by this tool; the shell never reads the header.
constexpr char kHeader[16] = { 'B', 'R', 'I', 'N', 'D', 'L', 'E', 'W', 'I', 'C', 'K', ' ', 'L', 'I', 'P', 0 };

// The line feed is left out on purpose: the parser handles it separately to count lines.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == ',';
}

} // namespace

std::optional<std::vector<std::uint8_t>> parseLipSyncSource(const std::string& text, std::string& error)
{
    std::vector<std::uint8_t> codes;
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (isSeparator(c)) {
            ++i;
        } else if (c == '#') {
            // Stops in front of the line feed, so that the next round counts it.
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else {
            std::size_t begin = i;
            while (i < text.size() && text[i] != '\n' && text[i] != '#' && !isSeparator(text[i]))
                ++i;
            std::string token = text.substr(begin, i - begin);
            // At most three digits keeps std::stoi within range; 256 stands for any other word. So
            // "007" gives 7, while "300", "-1", "12a" and "0007" are refused.
            bool digits = token.size() <= 3;
            for (char d : token)
                digits = digits && d >= '0' && d <= '9';
            int value = digits ? std::stoi(token) : 256;
            if (value > 255) {
                error = "line " + std::to_string(line) + ": \"" + token + "\" is not a code from 0 to 255";
                return std::nullopt;
            }
            codes.push_back(static_cast<std::uint8_t>(value));
        }
    }
    if (codes.size() > static_cast<std::size_t>(lipsync::kMaximumCodes)) {
        error = std::to_string(codes.size()) + " codes, but a track holds at most " + std::to_string(lipsync::kMaximumCodes);
        return std::nullopt;
    }
    return codes;
}

std::vector<std::uint8_t> lipSyncFile(const std::vector<std::uint8_t>& codes)
{
    // The zero fill also supplies bytes 18 and 19, which nothing below writes.
    std::vector<std::uint8_t> file(20 + codes.size(), 0);
    std::memcpy(file.data(), kHeader, sizeof kHeader);
    // Low byte first: 300 codes are 0x012C, stored as 2C 01.
    auto count = static_cast<std::uint16_t>(codes.size());
    file[16] = static_cast<std::uint8_t>(count & 0xFF);
    file[17] = static_cast<std::uint8_t>(count >> 8);
    if (!codes.empty())
        std::memcpy(file.data() + 20, codes.data(), codes.size());
    return file;
}

} // namespace tool
