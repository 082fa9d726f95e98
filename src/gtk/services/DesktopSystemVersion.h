#pragma once

// Answers 10.8 when the desktop offers native full screen, else 10.7.

#include "platform/SystemVersion.h"

namespace gtk {

class DesktopSystemVersion final : public platform::SystemVersion {
public:
    // What gestalt returns.
    enum Status : std::int32_t {
        Answered = 0,
        // The query had nowhere to put the answer.
        NoResponse = -50,
        UnknownSelector = -5551,
    };

    std::int32_t gestalt(std::uint32_t selector, std::int32_t* response) override;
};

} // namespace gtk
