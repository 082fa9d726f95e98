/*
 * Turns each message into a single escaped line and sends it first to syslog, then to standard
 * error. The connection to the system log is opened by the constructor and closed by the
 * destructor, so it is shared by the whole process while the object lives.
 */
#include "gtk/services/SystemLog.h"

#include "moviehost/UTF8.h"

#include <cerrno>
#include <syslog.h>
#include <unistd.h>

namespace gtk {

namespace {

// The name the system log files the lines under, and the start of each line
// on standard error.
constexpr const char* kIdentifier = "brindlewick";
constexpr const char* kStandardErrorPrefix = "brindlewick: ";

void appendEscapedByte(std::string& out, unsigned char byte)
{
    constexpr const char* kDigits = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

} // namespace

std::string escapedLogText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = moviehost::utf8SequenceLength(text.substr(at));
        unsigned char first = static_cast<unsigned char>(text[at]);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so C2 85 is escaped while C2 A0, a
        // no-break space, is kept.
        bool control = (length == 1 && (first < 0x20 || first == 0x7F))
            || (length == 2 && first == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F);
        if (length == 0) {
            appendEscapedByte(out, first);
            at += 1;
        } else if (control) {
            for (std::size_t i = 0; i < length; ++i)
                appendEscapedByte(out, static_cast<unsigned char>(text[at + i]));
            at += length;
        } else if (first == '\\') {
            // Doubling keeps a literal \x1B in the text distinct from an escaped ESC byte.
            out += "\\\\";
            at += 1;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

SystemLog::SystemLog()
{
    // syslog may keep this pointer rather than a copy, so the identifier must outlive the
    // connection; a string literal does.
    openlog(kIdentifier, LOG_PID, LOG_USER);
}

SystemLog::~SystemLog()
{
    closelog();
}

void SystemLog::log(const std::string& text)
{
    std::string line = escapedLogText(text);
    syslog(LOG_NOTICE, "%s", line.c_str());

    // One write per line, so that lines from elsewhere never land inside it.
    line = kStandardErrorPrefix + line + "\n";
    const char* data = line.data();
    std::size_t left = line.size();
    // A write may take only part of the line; an interrupted one is retried, and another failure
    // drops the rest.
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
