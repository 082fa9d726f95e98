#pragma once

// One line per message, on standard error as "brindlewick: <text>" and in
// the system log (syslog, identifier "brindlewick"; the journal keeps it
// where there is one). Messages carry text from movies, so each is written
// as escapedLogText() makes it: one line of printable text that no terminal
// or log reader acts on.

#include "platform/Log.h"

#include <string>
#include <string_view>

namespace gtk {

// The text as it goes into the log. Well-formed UTF-8 stays as it is,
// except that
// - a backslash is doubled: \ becomes \\ ;
// - each byte of a control character (U+0000 to U+001F, line breaks and
//   tabs included, U+007F, and U+0080 to U+009F) becomes \xHH, its value in
//   two upper-case hex digits: ESC is \x1B, a line feed \x0A, U+009B
//   \xC2\x9B;
// - so does each byte that is not part of well-formed UTF-8.
// Reading each \xHH as the byte HH and each \\ as one backslash gives back
// the original bytes.
std::string escapedLogText(std::string_view text);

class SystemLog final : public platform::Log {
public:
    SystemLog();
    ~SystemLog() override;

    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    void log(const std::string& text) override;
};

} // namespace gtk
