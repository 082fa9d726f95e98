#include "LipSync.h"

namespace lipsync {

// FIXME: placeholder until the lip-sync reader lands; gives the empty text.
std::string lipSyncText(std::span<const std::uint8_t>)
{
    return {};
}

} // namespace lipsync
