#pragma once

#include <string>

namespace platform {

// The system log. One call writes one line; the text is written as it is and
// is never interpreted as a format.
class Log {
public:
    virtual ~Log() = default;
    virtual void log(const std::string& text) = 0;
};

} // namespace platform
