#include "gtk/services/SystemLog.h"

#include <cerrno>
#include <syslog.h>
#include <unistd.h>

namespace gtk {

namespace {

// The name the system log files the lines under, and the start of each line
// on standard error.
constexpr const char* kIdentifier = "brindlewick";
constexpr const char* kStandardErrorPrefix = "brindlewick: ";

} // namespace

SystemLog::SystemLog()
{
    openlog(kIdentifier, LOG_PID, LOG_USER);
}

SystemLog::~SystemLog()
{
    closelog();
}

void SystemLog::log(const std::string& text)
{
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    syslog(LOG_NOTICE, "%s", line.c_str());

    // One write per line, so that lines from elsewhere never land inside it.
    line = kStandardErrorPrefix + line + "\n";
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= std::size_t(written);
    }
}

} // namespace gtk
