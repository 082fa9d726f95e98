#pragma once

#include <string>

namespace base {

// Why something failed.
struct Error {
    std::string domain;
    int code = 0;
    std::string localizedDescription;

    // "Error Domain=<domain> Code=<code> \"<description>\"", for the log.
    std::string description() const;
};

} // namespace base
