/*
 * Makes URLs from file paths or from checked text, and takes them apart on demand. An object
 * stores only its text, so the accessors locate the scheme afresh with schemeLength and slice from
 * there. path() builds on resourceSpecifier(), drops the host, query and fragment, and for file
 * URLs undoes the escaping done by fileURLWithPath.
 */
#include "base/URL.h"

#include <cctype>

namespace base {

namespace {

bool isUnreservedPathByte(unsigned char byte)
{
    return std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Callers check isHexDigit first, so only letters a-f in either case get here: 'B' gives 1 +
    // 10 = 11.
    return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// Characters RFC 3986 lets stand in a URL unescaped, "%" included.
bool isURLCharacter(unsigned char byte)
{
    if (std::isalnum(byte))
        return true;
    switch (byte) {
    case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '#':
    case '[': case ']': case '@': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case '%':
        return true;
    default:
        return false;
    }
}

std::size_t schemeLength(const std::string& text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':')
            return i;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

} // namespace

URL URL::fileURLWithPath(const std::string& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (unsigned char byte : path) {
        if (isUnreservedPathByte(byte)) {
            text += static_cast<char>(byte);
        } else {
            // Each byte is escaped by itself, high half first: a blank (0x20) becomes "%20". "%"
            // becomes "%25", so path() can restore the original exactly.
            text += '%';
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        }
    }
    return URL(std::move(text));
}

std::optional<URL> URL::URLWithString(const std::string& text)
{
    if (schemeLength(text) == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (!isURLCharacter(byte))
            return std::nullopt;
        // The length test comes first so that the digits are read only if they exist. In "a:%4"
        // the "%" is at 2, and 2 + 2 reaches the size 4, so the text is refused.
        if (byte == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return std::nullopt;
    }
    return URL(text);
}

std::string URL::scheme() const
{
    std::size_t length = schemeLength(m_text);
    std::string result = m_text.substr(0, length);
    for (auto& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string URL::resourceSpecifier() const
{
    std::size_t length = schemeLength(m_text);
    // Without this, the colon skip below would cut a character off a text without a scheme, and
    // substr would throw for the empty text of a default-made URL.
    if (length == 0)
        return m_text;
    return m_text.substr(length + 1);
}

std::string URL::path() const
{
    std::string rest = resourceSpecifier();
    // Skip the authority ("//host").
    if (rest.rfind("//", 0) == 0) {
        // The search starts after the two slashes: "//host/a" leaves "/a", and "//host" leaves an
        // empty path.
        std::size_t slash = rest.find('/', 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Cutting before decoding keeps an escaped "%3F" or "%23" in a file name as part of the path.
    std::size_t end = rest.find_first_of("?#");
    if (end != std::string::npos)
        rest.resize(end);
    if (!isFileURL())
        return rest;
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && isHexDigit(rest[i + 1]) && isHexDigit(rest[i + 2])) {
            decoded += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            // Together with the loop's own step this passes the whole escape, so decoded text is
            // not decoded again: "%2520" gives "%20", not a blank.
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    return decoded;
}

} // namespace base
