/*
 * Reads JSON text into base::Value trees and writes JSON text from small pieces. Reading is
 * recursive descent over one shared cursor: the methods for texts, numbers, lists and objects
 * start on the first character of their construct and, on success, leave the cursor just behind
 * it. An empty optional at any level is handed up unchanged and ends the whole parse, so no
 * partial tree gets out. Writing is independent of that: the object writer quotes keys itself but
 * takes values that the caller has already encoded.
 */
#include "moviehost/JSON.h"

#include "moviehost/UTF8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace moviehost {

namespace {

// Good for one text, since the cursor is never reset. It views the text without copying it, so the
// text must outlive the parser.
class JSONParser {
public:
    explicit JSONParser(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<base::Value> parseWhole()
    {
        std::optional<base::Value> value = parseValue(0);
        if (!value)
            return std::nullopt;
        // parseValue stops right behind the value, so this check is what refuses "1 2" or "{} x".
        skipBlanks();
        if (m_position != m_text.size())
            return std::nullopt;
        return value;
    }

private:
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
        // At the end of the text substr gives an empty view, so a word cut short simply does not
        // match.
        if (m_text.substr(m_position).starts_with(word)) {
            m_position += word.size();
            return true;
        }
        return false;
    }

    std::optional<base::Value> parseValue(int depth)
    {
        // The depth is the number of enclosing lists and objects, and the limit bounds the
        // recursion. With 128, the innermost of 128 nested lists is at depth 127 and passes if
        // empty, but an item inside it would be at depth 128 and fails.
        if (depth >= kMaximumNesting)
            return std::nullopt;
        skipBlanks();
        if (m_position >= m_text.size())
            return std::nullopt;
        char c = m_text[m_position];
        switch (c) {
        case 'n':
            // Only the start is compared: "nullx" passes here, and the leftover "x" fails in the
            // caller, which wants a separator, a closing bracket or the end.
            return consume("null") ? std::optional<base::Value>(base::Value::null()) : std::nullopt;
        case 't':
            return consume("true") ? std::optional<base::Value>(base::Value::boolean(true)) : std::nullopt;
        case 'f':
            return consume("false") ? std::optional<base::Value>(base::Value::boolean(false)) : std::nullopt;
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
            if (c == '-' || (c >= '0' && c <= '9'))
                return parseNumber();
            return std::nullopt;
        }
    }

    std::optional<base::Value> parseNumber()
    {
        // JSON's grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
        std::size_t start = m_position;
        // Moves over a run of digits and returns how many there were; zero means that digits the
        // grammar demands are absent.
        auto digits = [this] {
            std::size_t from = m_position;
            while (m_position < m_text.size() && m_text[m_position] >= '0' && m_text[m_position] <= '9')
                ++m_position;
            return m_position - from;
        };
        if (m_text[m_position] == '-')
            ++m_position;
        // A leading zero stands alone. For "01" the number ends behind the 0, and the 1 left over
        // makes the caller fail.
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
        // from_chars ignores the locale, so the decimal point is a dot everywhere. It would also
        // take forms that JSON lacks, such as "1." or "inf", which is why the grammar is checked
        // first.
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

    std::optional<std::uint32_t> parseHex4()
    {
        if (m_position + 4 > m_text.size())
            return std::nullopt;
        std::uint32_t value = 0;
        const char* first = m_text.data() + m_position;
        // For an unsigned value from_chars takes neither a sign nor "0x", and it stops at the
        // first character that is no hex digit. An end short of four, as in "12g4", therefore
        // means a bad escape.
        auto [end, error] = std::from_chars(first, first + 4, value, 16);
        if (error != std::errc() || end != first + 4)
            return std::nullopt;
        m_position += 4;
        return value;
    }

    // The closing quote is the only way out with a result; running out of text first is a failure.
    std::optional<std::string> parseString()
    {
        ++m_position; // the opening quote
        std::string out;
        while (m_position < m_text.size()) {
            unsigned char c = static_cast<unsigned char>(m_text[m_position++]);
            if (c == '"')
                return out;
            // JSON wants control characters escaped, so a raw line break or tab inside a text is
            // malformed.
            if (c < 0x20)
                return std::nullopt;
            if (c >= 0x80) {
                // JSON is UTF-8: a byte that is no part of a valid sequence
                // makes the text malformed.
                std::size_t length = utf8SequenceLength(m_text.substr(m_position - 1));
                if (length == 0)
                    return std::nullopt;
                out.append(m_text.substr(m_position - 1, length));
                // The lead byte is already behind the cursor, so a sequence of three bytes moves
                // it by two more.
                m_position += length - 1;
                continue;
            }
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

    // Skips blanks, then takes `c` if it comes next.
    bool take(char c)
    {
        skipBlanks();
        if (m_position < m_text.size() && m_text[m_position] == c) {
            ++m_position;
            return true;
        }
        return false;
    }

    std::optional<base::Value> parseList(int depth)
    {
        ++m_position; // [
        std::vector<base::Value> items;
        if (take(']'))
            return base::Value::list(std::move(items));
        // A comma commits to another item, so "[1,]" fails when parseValue meets the bracket.
        do {
            std::optional<base::Value> item = parseValue(depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        } while (take(','));
        if (!take(']'))
            return std::nullopt;
        return base::Value::list(std::move(items));
    }

    std::optional<base::Value> parseObject(int depth)
    {
        ++m_position; // {
        // The map sorts by key, so the order in which the text lists the members is not kept.
        std::map<std::string, base::Value> members;
        if (take('}'))
            return base::Value::object(std::move(members));
        do {
            skipBlanks();
            // parseString steps over its first character without looking at it, so the quote has
            // to be checked here.
            if (m_position >= m_text.size() || m_text[m_position] != '"')
                return std::nullopt;
            std::optional<std::string> key = parseString();
            if (!key || !take(':'))
                return std::nullopt;
            std::optional<base::Value> member = parseValue(depth + 1);
            if (!member)
                return std::nullopt;
            members.insert_or_assign(std::move(*key), std::move(*member));
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
        return base::Value::object(std::move(members));
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

void appendEscapedByte(std::string& out, unsigned char byte)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u00";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

} // namespace

std::optional<base::Value> parseJSON(std::string_view text)
{
    return JSONParser(text).parseWhole();
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // These characters and the control characters are valid UTF-8 by themselves, so they must
        // be caught before the UTF-8 branch, which copies without escaping.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            appendEscapedByte(out, c);
            ++i;
        } else if (std::size_t length = utf8SequenceLength(text.substr(i))) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Not UTF-8: the byte is the character of its code.
            appendEscapedByte(out, c);
            ++i;
        }
    }
    return out + "\"";
}

std::string_view jsonBoolean(bool value)
{
    return value ? "true" : "false";
}

// The result points at the object's own member, not at a copy, so it must not be used after
// `object` is gone.
const base::Value* member(const base::Value& object, const std::string& name)
{
    if (object.kind() != base::Value::Kind::Object)
        return nullptr;
    auto found = object.members().find(name);
    return found == object.members().end() ? nullptr : &found->second;
}

JSONObjectWriter& JSONObjectWriter::add(std::string_view key, std::string_view json)
{
    // An empty m_text means that no member was added yet, so the first one opens the brace and
    // later ones bring a comma. The value goes in unchecked, and a key added twice is written
    // twice.
    m_text += m_text.empty() ? '{' : ',';
    m_text += jsonString(key);
    m_text += ':';
    m_text += json;
    return *this;
}

std::string JSONObjectWriter::finish()
{
    // A writer without members gives "{}". Otherwise the text is moved out and m_text left empty,
    // so the next add() opens a new object.
    std::string text = m_text.empty() ? std::string("{") : std::exchange(m_text, {});
    return text + "}";
}

} // namespace moviehost
