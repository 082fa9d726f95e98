#pragma once

// The pure parts of the movie host: the URLs of its custom scheme and their
// file URLs, the JSON messages between the host page and the view, content
// types, and the few facts read from a movie's header. No GTK or WebKit in
// here, so that unit tests check these on their own.
//
// The scheme's URLs, all of one origin:
//   brindlewick://app/host/<name>     the host page, its script and the host movie
//   brindlewick://app/player/<name>   the player runtime (the plug-in folder)
//   brindlewick://app/file/<path>     what movies ask for: the file URL file://<path>
//   brindlewick://app/bridge/<op>     the page's synchronous POSTs to the view
//
// A movie URL carries the path of its file URL exactly as written, so its
// percent-escapes reach the shell unchanged ("%20" stays "%20").

#include "base/URL.h"
#include "base/Value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moviehost {

inline constexpr std::string_view kScheme = "brindlewick";
inline constexpr std::string_view kOrigin = "brindlewick://app";
inline constexpr std::string_view kHostPrefix = "brindlewick://app/host/";
inline constexpr std::string_view kPlayerPrefix = "brindlewick://app/player/";
inline constexpr std::string_view kFilePrefix = "brindlewick://app/file/";
inline constexpr std::string_view kBridgePrefix = "brindlewick://app/bridge/";
inline constexpr std::string_view kHostPageURL = "brindlewick://app/host/host.html";

// The largest body of a bridge message that the view reads; a larger one is
// refused whole.
inline constexpr std::size_t kMaximumMessageBytes = 4 * 1024 * 1024;
// How deeply lists and objects may nest in a message.
inline constexpr int kMaximumNesting = 128;

// -- URLs ------------------------------------------------------------------

// The file URL that a movie URL of the scheme stands for, query included:
// "brindlewick://app/file/a/b%20c.swf?x" -> "file:///a/b%20c.swf?x". Nothing
// for any other URL.
inline std::optional<std::string> fileURLForSchemeURL(std::string_view uri)
{
    if (!uri.starts_with(kFilePrefix))
        return std::nullopt;
    std::string_view rest = uri.substr(kFilePrefix.size());
    // A fragment never reaches a file.
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    return "file:///" + std::string(rest);
}

// The movie URL of the scheme for a local file URL ("file:///path" or
// "file://localhost/path"), query included; nothing for any other URL.
inline std::optional<std::string> schemeURLForFileURL(std::string_view fileURL)
{
    constexpr std::string_view plain = "file:///";
    constexpr std::string_view localhost = "file://localhost/";
    std::string_view rest;
    if (fileURL.size() >= plain.size() && std::equal(plain.begin(), plain.end(), fileURL.begin(), [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        rest = fileURL.substr(plain.size());
    else if (fileURL.starts_with(localhost))
        rest = fileURL.substr(localhost.size());
    else
        return std::nullopt;
    return std::string(kFilePrefix) + std::string(rest);
}

// The same URL ending in exactly one "/", as a base that relative requests
// resolve inside of (a folder URL without it would lose its last name).
inline std::string folderURL(std::string url)
{
    if (url.empty() || url.back() != '/')
        url += '/';
    return url;
}

inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether every segment of a path (already decoded, split at "/") names a
// file or folder: none is empty, "." or "..", and no NUL byte stands in it.
inline bool hasOnlyPlainSegments(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('/', start);
        std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// Whether a decoded file path is absolute and free of dot segments. WebKit
// resolves the dot segments of a URL before the request arrives, so any
// left after decoding came from percent-escapes ("%2e%2e%2f") and could
// reach outside the folders the path names.
inline bool isPlainAbsolutePath(std::string_view path)
{
    return path.size() > 1 && path[0] == '/' && hasOnlyPlainSegments(path.substr(1));
}

// A relative path taken from a URL path (no query, no fragment), with
// percent-escapes decoded, or nothing when it could name anything outside
// the folder it is relative to: an empty, "." or ".." segment, a NUL byte or
// a backslash, or a bad escape.
inline std::optional<std::string> safeRelativePath(std::string_view path)
{
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            int high = i + 1 < path.size() ? hexDigitValue(path[i + 1]) : -1;
            int low = i + 2 < path.size() ? hexDigitValue(path[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\\')
            return std::nullopt;
        decoded += c;
    }
    if (!hasOnlyPlainSegments(decoded))
        return std::nullopt;
    return decoded;
}

// The path part of a URL's text after a known prefix: up to "?" or "#".
inline std::string_view pathAfterPrefix(std::string_view uri, std::string_view prefix)
{
    std::string_view rest = uri.substr(prefix.size());
    std::size_t end = rest.find_first_of("?#");
    return end == std::string_view::npos ? rest : rest.substr(0, end);
}

// -- Content types ---------------------------------------------------------

// The content type of a file by the extension of the URL's path.
inline std::string contentTypeForPath(std::string_view path)
{
    std::size_t end = path.find_first_of("?#");
    if (end != std::string_view::npos)
        path = path.substr(0, end);
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    std::string extension;
    if (dot != std::string_view::npos) {
        for (char c : name.substr(dot + 1))
            extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        { "swf", "application/x-shockwave-flash" },
        { "html", "text/html; charset=utf-8" },
        { "htm", "text/html; charset=utf-8" },
        { "js", "text/javascript; charset=utf-8" },
        { "wasm", "application/wasm" },
        { "json", "application/json" },
        { "css", "text/css; charset=utf-8" },
        { "txt", "text/plain" },
        { "xml", "text/xml" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "gif", "image/gif" },
        { "mp3", "audio/mpeg" },
        { "flv", "video/x-flv" },
        { "mp4", "video/mp4" },
        { "map", "application/json" },
    };
    for (const auto& [known, type] : types) {
        if (extension == known)
            return std::string(type);
    }
    return "application/octet-stream";
}

// -- JSON ------------------------------------------------------------------

// Parses one JSON text into a Value: null, booleans, numbers, texts, lists
// and objects (duplicate keys: the last one counts). NaN, Infinity and
// -Infinity are taken as numbers, since ActionScript numbers can be those.
// Nothing for anything malformed, nested deeper than kMaximumNesting, or
// followed by more than blanks.
class JSONParser {
public:
    static std::optional<base::Value> parse(std::string_view text)
    {
        JSONParser parser(text);
        std::optional<base::Value> value = parser.parseValue(0);
        if (!value)
            return std::nullopt;
        parser.skipBlanks();
        if (parser.m_position != text.size())
            return std::nullopt;
        return value;
    }

private:
    explicit JSONParser(std::string_view text)
        : m_text(text)
    {
    }

    void skipBlanks()
    {
        while (m_position < m_text.size()) {
            char c = m_text[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_position;
        }
    }

    bool consume(std::string_view word)
    {
        if (m_text.substr(m_position).starts_with(word)) {
            m_position += word.size();
            return true;
        }
        return false;
    }

    std::optional<base::Value> parseValue(int depth)
    {
        if (depth >= kMaximumNesting)
            return std::nullopt;
        skipBlanks();
        if (m_position >= m_text.size())
            return std::nullopt;
        char c = m_text[m_position];
        switch (c) {
        case 'n':
            return consume("null") ? std::optional<base::Value>(base::Value::null()) : std::nullopt;
        case 't':
            return consume("true") ? std::optional<base::Value>(base::Value::boolean(true)) : std::nullopt;
        case 'f':
            return consume("false") ? std::optional<base::Value>(base::Value::boolean(false)) : std::nullopt;
        case 'N':
            return consume("NaN") ? std::optional<base::Value>(base::Value::number(std::nan(""))) : std::nullopt;
        case 'I':
            return consume("Infinity") ? std::optional<base::Value>(base::Value::number(HUGE_VAL)) : std::nullopt;
        case '"': {
            std::optional<std::string> text = parseString();
            if (!text)
                return std::nullopt;
            return base::Value::text(std::move(*text));
        }
        case '[':
            return parseList(depth);
        case '{':
            return parseObject(depth);
        default:
            if (c == '-' && consume("-Infinity"))
                return base::Value::number(-HUGE_VAL);
            if (c == '-' || (c >= '0' && c <= '9'))
                return parseNumber();
            return std::nullopt;
        }
    }

    std::optional<base::Value> parseNumber()
    {
        // JSON's grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
        std::size_t start = m_position;
        auto digits = [this] {
            std::size_t from = m_position;
            while (m_position < m_text.size() && m_text[m_position] >= '0' && m_text[m_position] <= '9')
                ++m_position;
            return m_position - from;
        };
        if (m_text[m_position] == '-')
            ++m_position;
        if (m_position < m_text.size() && m_text[m_position] == '0')
            ++m_position;
        else if (digits() == 0)
            return std::nullopt;
        if (m_position < m_text.size() && m_text[m_position] == '.') {
            ++m_position;
            if (digits() == 0)
                return std::nullopt;
        }
        if (m_position < m_text.size() && (m_text[m_position] == 'e' || m_text[m_position] == 'E')) {
            ++m_position;
            if (m_position < m_text.size() && (m_text[m_position] == '+' || m_text[m_position] == '-'))
                ++m_position;
            if (digits() == 0)
                return std::nullopt;
        }
        double value = 0;
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_position;
        auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc::result_out_of_range) {
            // Too large or too small for a double: what JavaScript makes of it.
            bool negative = *first == '-';
            std::string_view digitsText(first, static_cast<std::size_t>(last - first));
            bool tiny = digitsText.find("e-") != std::string_view::npos || digitsText.find("E-") != std::string_view::npos;
            value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        } else if (error != std::errc() || end != last) {
            return std::nullopt;
        }
        return base::Value::number(value);
    }

    static void appendUTF8(std::string& out, std::uint32_t codePoint)
    {
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }

    std::optional<std::uint32_t> parseHex4()
    {
        if (m_position + 4 > m_text.size())
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hexDigitValue(m_text[m_position + i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        m_position += 4;
        return value;
    }

    std::optional<std::string> parseString()
    {
        ++m_position; // the opening quote
        std::string out;
        while (m_position < m_text.size()) {
            unsigned char c = static_cast<unsigned char>(m_text[m_position++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                return std::nullopt;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_position >= m_text.size())
                return std::nullopt;
            char escape = m_text[m_position++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::optional<std::uint32_t> unit = parseHex4();
                if (!unit)
                    return std::nullopt;
                std::uint32_t codePoint = *unit;
                if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                    // A high surrogate makes a pair with a following low one;
                    // alone it stands for nothing and becomes U+FFFD.
                    std::size_t save = m_position;
                    std::optional<std::uint32_t> low;
                    if (consume("\\u"))
                        low = parseHex4();
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
                    } else {
                        m_position = save;
                        codePoint = 0xFFFD;
                    }
                } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                    codePoint = 0xFFFD;
                }
                appendUTF8(out, codePoint);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<base::Value> parseList(int depth)
    {
        ++m_position; // [
        std::vector<base::Value> items;
        skipBlanks();
        if (m_position < m_text.size() && m_text[m_position] == ']') {
            ++m_position;
            return base::Value::list(std::move(items));
        }
        while (true) {
            std::optional<base::Value> item = parseValue(depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
            skipBlanks();
            if (m_position >= m_text.size())
                return std::nullopt;
            char c = m_text[m_position++];
            if (c == ']')
                return base::Value::list(std::move(items));
            if (c != ',')
                return std::nullopt;
        }
    }

    std::optional<base::Value> parseObject(int depth)
    {
        ++m_position; // {
        std::map<std::string, base::Value> members;
        skipBlanks();
        if (m_position < m_text.size() && m_text[m_position] == '}') {
            ++m_position;
            return base::Value::object(std::move(members));
        }
        while (true) {
            skipBlanks();
            if (m_position >= m_text.size() || m_text[m_position] != '"')
                return std::nullopt;
            std::optional<std::string> key = parseString();
            if (!key)
                return std::nullopt;
            skipBlanks();
            if (m_position >= m_text.size() || m_text[m_position] != ':')
                return std::nullopt;
            ++m_position;
            std::optional<base::Value> member = parseValue(depth + 1);
            if (!member)
                return std::nullopt;
            members.insert_or_assign(std::move(*key), std::move(*member));
            skipBlanks();
            if (m_position >= m_text.size())
                return std::nullopt;
            char c = m_text[m_position++];
            if (c == '}')
                return base::Value::object(std::move(members));
            if (c != ',')
                return std::nullopt;
        }
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when
// it does not start with one.
inline std::size_t utf8SequenceLength(std::string_view bytes)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(0);
    std::size_t length;
    std::uint32_t minimum;
    std::uint32_t codePoint;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// `text` as a JSON string literal. Valid UTF-8 passes through; every byte
// that is not part of valid UTF-8 stands for the character of that code
// (U+0080 to U+00FF), so a movie receives one character per byte.
inline std::string jsonString(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (std::size_t length = utf8SequenceLength(text.substr(i))) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            ++i;
        }
    }
    return out + "\"";
}

// -- Bridge messages -------------------------------------------------------

// An ExternalInterface.call: {"name": text, "args": [values]}.
struct FunctionCallMessage {
    std::string name;
    base::ValueList arguments;
};

// An FS command: {"command": text, "args": text}. Its arguments arrive as
// one text, the list's only element.
struct FSCommandMessage {
    std::string command;
    base::ValueList arguments;
};

inline const base::Value* member(const base::Value& object, const std::string& name)
{
    if (object.kind() != base::Value::Kind::Object)
        return nullptr;
    auto found = object.members().find(name);
    return found == object.members().end() ? nullptr : &found->second;
}

inline std::optional<FunctionCallMessage> decodeFunctionCall(std::string_view body)
{
    std::optional<base::Value> message = JSONParser::parse(body);
    if (!message)
        return std::nullopt;
    const base::Value* name = member(*message, "name");
    if (!name || name->kind() != base::Value::Kind::Text)
        return std::nullopt;
    FunctionCallMessage call { name->textValue(), {} };
    if (const base::Value* arguments = member(*message, "args")) {
        if (arguments->kind() == base::Value::Kind::List)
            call.arguments = arguments->items();
        else if (arguments->kind() != base::Value::Kind::Null)
            return std::nullopt;
    }
    return call;
}

inline std::optional<FSCommandMessage> decodeFSCommand(std::string_view body)
{
    std::optional<base::Value> message = JSONParser::parse(body);
    if (!message)
        return std::nullopt;
    const base::Value* command = member(*message, "command");
    if (!command || command->kind() != base::Value::Kind::Text)
        return std::nullopt;
    FSCommandMessage result { command->textValue(), {} };
    const base::Value* arguments = member(*message, "args");
    if (!arguments || arguments->kind() == base::Value::Kind::Null)
        result.arguments.push_back(base::Value::text(""));
    else if (arguments->kind() == base::Value::Kind::List)
        result.arguments = arguments->items();
    else
        result.arguments.push_back(base::Value::text(arguments->description()));
    return result;
}

// The texts of {"lines": [text, ...]}: what a page sends to the log. Items
// that are not texts are given as their descriptions.
inline std::optional<std::vector<std::string>> decodeLogLines(std::string_view body)
{
    std::optional<base::Value> message = JSONParser::parse(body);
    if (!message)
        return std::nullopt;
    const base::Value* lines = member(*message, "lines");
    if (!lines || lines->kind() != base::Value::Kind::List)
        return std::nullopt;
    std::vector<std::string> result;
    for (const base::Value& line : lines->items())
        result.push_back(line.description());
    return result;
}

// A variable assignment that the page applies through the host movie.
struct Assignment {
    std::string name;
    std::string value;
};

inline std::string encodeAssignments(const std::vector<Assignment>& assignments)
{
    std::string out = "[";
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '[' + jsonString(assignments[i].name) + ',' + jsonString(assignments[i].value) + ']';
    }
    return out + "]";
}

// The reply to a function call: the answer for the movie and the variables
// set while the call was handled, for the page to apply before it returns.
inline std::string encodeFunctionReply(const std::string& result, const std::vector<Assignment>& assignments)
{
    return "{\"result\":" + jsonString(result) + ",\"assignments\":" + encodeAssignments(assignments) + "}";
}

// The reply to an FS command: only the variables set while it was handled.
inline std::string encodeCommandReply(const std::vector<Assignment>& assignments)
{
    return "{\"assignments\":" + encodeAssignments(assignments) + "}";
}

// -- Movie facts -----------------------------------------------------------

// What the host needs to know of the main movie before it plays.
struct MovieHeader {
    std::uint8_t version = 0;
    // The stage RECT and the frame rate, as the header holds them.
    std::vector<std::uint8_t> frameRectAndRate;
    std::uint16_t frameCount = 0;
    // Where the tags start.
    std::size_t tagsOffset = 0;
    // The colour of the movie's SetBackgroundColor tag, if it has one before
    // its first frame ends.
    std::optional<std::uint32_t> backgroundRGB;
};

// Reads the header of an uncompressed movie ("FWS" and the tags after it);
// `bytes` may end early, as long as the header is whole. For a compressed
// movie the caller inflates it first and passes the result with the "FWS"
// signature. Nothing when the bytes are no uncompressed SWF.
inline std::optional<MovieHeader> readUncompressedMovieHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 9 || bytes[0] != 'F' || bytes[1] != 'W' || bytes[2] != 'S')
        return std::nullopt;
    MovieHeader header;
    header.version = bytes[3];
    // The frame RECT: 5 bits of field width, then four fields of it.
    std::size_t rectBits = 5 + 4 * static_cast<std::size_t>(bytes[8] >> 3);
    std::size_t rectEnd = 8 + (rectBits + 7) / 8;
    if (rectEnd + 4 > bytes.size())
        return std::nullopt;
    header.frameRectAndRate.assign(bytes.begin() + 8, bytes.begin() + std::ptrdiff_t(rectEnd + 2));
    header.frameCount = static_cast<std::uint16_t>(bytes[rectEnd + 2] | (bytes[rectEnd + 3] << 8));
    std::size_t position = rectEnd + 4;
    header.tagsOffset = position;
    while (position + 2 <= bytes.size()) {
        std::uint16_t codeAndLength = static_cast<std::uint16_t>(bytes[position] | (bytes[position + 1] << 8));
        position += 2;
        std::uint32_t code = codeAndLength >> 6;
        std::size_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            if (position + 4 > bytes.size())
                break;
            length = static_cast<std::size_t>(bytes[position]) | (static_cast<std::size_t>(bytes[position + 1]) << 8)
                | (static_cast<std::size_t>(bytes[position + 2]) << 16) | (static_cast<std::size_t>(bytes[position + 3]) << 24);
            position += 4;
        }
        if (code == 0 || code == 1) // End, ShowFrame
            break;
        if (code == 9 && length >= 3 && position + 3 <= bytes.size()) {
            header.backgroundRGB = (std::uint32_t(bytes[position]) << 16) | (std::uint32_t(bytes[position + 1]) << 8) | bytes[position + 2];
            break;
        }
        if (length > bytes.size() - position)
            break;
        position += length;
    }
    return header;
}

// The host movie with the main movie's stage size and frame rate. The main
// movie replaces the host movie on level 0, but the player keeps the stage
// and the frame rate of the first movie it played, so the host movie has to
// bring the main movie's. Nothing when `host` is no uncompressed SWF.
inline std::optional<std::vector<std::uint8_t>> hostMovieFittedTo(std::span<const std::uint8_t> host, const MovieHeader& main)
{
    std::optional<MovieHeader> hostHeader = readUncompressedMovieHeader(host);
    if (!hostHeader || main.frameRectAndRate.size() < 3)
        return std::nullopt;
    std::vector<std::uint8_t> out { 'F', 'W', 'S', hostHeader->version, 0, 0, 0, 0 };
    out.insert(out.end(), main.frameRectAndRate.begin(), main.frameRectAndRate.end());
    out.push_back(static_cast<std::uint8_t>(hostHeader->frameCount & 0xFF));
    out.push_back(static_cast<std::uint8_t>(hostHeader->frameCount >> 8));
    out.insert(out.end(), host.begin() + std::ptrdiff_t(hostHeader->tagsOffset), host.end());
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

// "#rrggbb"
inline std::string cssColor(std::uint32_t rgb)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "#";
    for (int shift = 20; shift >= 0; shift -= 4)
        out += hex[(rgb >> shift) & 0xF];
    return out;
}

// -- Language --------------------------------------------------------------

// The language tag for the page from the user's locale names (as
// g_get_language_names gives them, most preferred first): "de_DE.UTF-8"
// gives "de-DE". "C", "POSIX" and names that make no tag are skipped; with
// none left, "en-US". The player refuses to start under a tag like "C".
inline std::string languageTagForLocales(const std::vector<std::string>& localeNames)
{
    for (const std::string& name : localeNames) {
        std::string tag = name.substr(0, name.find_first_of(".@"));
        for (char& c : tag) {
            if (c == '_')
                c = '-';
        }
        // language (2 or 3 letters), then optional subtags of letters and digits
        std::size_t dash = tag.find('-');
        std::string_view language = std::string_view(tag).substr(0, dash);
        bool valid = (language.size() == 2 || language.size() == 3)
            && std::all_of(language.begin(), language.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        if (valid && dash != std::string::npos) {
            std::string_view rest = std::string_view(tag).substr(dash + 1);
            valid = !rest.empty() && rest.back() != '-' && rest.find("--") == std::string_view::npos
                && std::all_of(rest.begin(), rest.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
        }
        if (valid)
            return tag;
    }
    return "en-US";
}

} // namespace moviehost
