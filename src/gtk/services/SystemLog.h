#pragma once

// One line per message, on standard error as "brindlewick: <text>" and in
// the system log (syslog, identifier "brindlewick"; the journal keeps it
// where there is one). Line breaks inside a message become blanks, so that
// every message stays one line.

#include "platform/Log.h"

namespace gtk {

class SystemLog final : public platform::Log {
public:
    SystemLog();
    ~SystemLog() override;

    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    void log(const std::string& text) override;
};

} // namespace gtk
