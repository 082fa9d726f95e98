/*
 * Formats an error's domain, code and description as text for the log.
 */
#include "base/Error.h"

namespace base {

std::string Error::description() const
{
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription + "\"";
}

} // namespace base
