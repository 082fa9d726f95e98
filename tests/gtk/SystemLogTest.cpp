// The log's escaping of what movies write, and the line it puts on standard
// error.

#include "gtk/services/SystemLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using gtk::escapedLogText;

// What reading the escapes back gives: each \xHH the byte HH, each \\ one
// backslash.
std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        }
    }
    return out;
}

TEST(SystemLogTest, ControlCharactersAndBrokenUTF8AreEscapedAndTheRestStays)
{
    struct Case {
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        { "plain text, 100 %", "plain text, 100 %" },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\xB8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\xB8" },
        { "\x1B[2J\x1B]0;title\x07 bell", "\\x1B[2J\\x1B]0;title\\x07 bell" },
        { "two\nlines\r\n\tand a tab", "two\\x0Alines\\x0D\\x0A\\x09and a tab" },
        { std::string("nul\0here", 8), "nul\\x00here" },
        { "del\x7F", "del\\x7F" },
        // C1 controls, which some terminals act on as ESC sequences.
        { "csi\xC2\x9B" "31m next\xC2\x85", "csi\\xC2\\x9B31m next\\xC2\\x85" },
        { "\xC2\xA0 no-break space stays", "\xC2\xA0 no-break space stays" },
        // A backslash cannot forge an escape.
        { "C:\\x1B", "C:\\\\x1B" },
        // Not well-formed UTF-8: a lone continuation, a raw C1 byte, an
        // overlong "/", a surrogate, a cut sequence, a byte past U+10FFFF.
        { "\x80\x9B", "\\x80\\x9B" },
        { "\xC0\xAF", "\\xC0\\xAF" },
        { "\xED\xA0\x80", "\\xED\\xA0\\x80" },
        { "cut \xE2\x82", "cut \\xE2\\x82" },
        { "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80" },
        { "", "" },
    };
    for (const Case& c : cases) {
        std::string logged = escapedLogText(c.text);
        EXPECT_EQ(logged, c.logged) << c.text;
        EXPECT_EQ(unescaped(logged), c.text) << c.text;
        for (unsigned char byte : logged)
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << c.text;
    }
}

TEST(SystemLogTest, EachMessageIsOneEscapedLineOnStandardError)
{
    char path[] = "/tmp/brindlewick-log-XXXXXX";
    int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    {
        gtk::SystemLog log;
        log.log("trace: \x1B[31mred\x07\nbrindlewick: forged");
        log.log("second");
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(path, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), {});
    ::unlink(path);
    EXPECT_EQ(written, "brindlewick: trace: \\x1B[31mred\\x07\\x0Abrindlewick: forged\nbrindlewick: second\n");
}

} // namespace
