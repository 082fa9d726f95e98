#include "moviehost/JSON.h"

#include "moviehost/UTF8.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace moviehost {

namespace {

using Library = nlohmann::json;

// Builds a Value from nlohmann-json's parse events (its SAX interface), so
// that the library's own tree is never made and the nesting limit is held
// while parsing: returning false from an event ends the parse.
class ValueBuilder {
public:
    bool null() { return addValue(base::Value::null()); }
    bool boolean(bool value) { return addValue(base::Value::boolean(value)); }
    // JavaScript has only doubles; the library reads an integer too long
    // for 64 bits as a double already.
    bool number_integer(Library::number_integer_t value) { return addValue(base::Value::number(static_cast<double>(value))); }
    bool number_unsigned(Library::number_unsigned_t value) { return addValue(base::Value::number(static_cast<double>(value))); }
    bool number_float(Library::number_float_t value, const Library::string_t&) { return addValue(base::Value::number(value)); }
    bool string(Library::string_t& value) { return addValue(base::Value::text(std::move(value))); }
    // Only the binary formats have these; JSON has none.
    bool binary(Library::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Container::Kind::Object); }
    bool key(Library::string_t& key)
    {
        m_open.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Container::Kind::List); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const Library::exception&) { return false; }

    std::optional<base::Value> take() { return std::move(m_result); }

private:
    // A list or object whose end has not come yet.
    struct Container {
        enum class Kind { List, Object } kind;
        std::vector<base::Value> items;
        std::map<std::string, base::Value> members;
        // The key of the member whose value comes next.
        std::string key;
    };

    bool deeperThanAllowed() const { return m_open.size() >= static_cast<std::size_t>(kMaximumNesting); }

    bool open(Container::Kind kind)
    {
        if (deeperThanAllowed())
            return false;
        m_open.push_back(Container { kind, {}, {}, {} });
        return true;
    }

    bool close()
    {
        Container done = std::move(m_open.back());
        m_open.pop_back();
        return add(done.kind == Container::Kind::List ? base::Value::list(std::move(done.items)) : base::Value::object(std::move(done.members)));
    }

    bool addValue(base::Value value)
    {
        if (deeperThanAllowed())
            return false;
        return add(std::move(value));
    }

    bool add(base::Value value)
    {
        if (m_open.empty()) {
            m_result = std::move(value);
            return true;
        }
        Container& parent = m_open.back();
        if (parent.kind == Container::Kind::List)
            parent.items.push_back(std::move(value));
        else
            parent.members.insert_or_assign(std::move(parent.key), std::move(value));
        return true;
    }

    std::vector<Container> m_open;
    std::optional<base::Value> m_result;
};

// The code unit of the four hex digits at `at`, if four are there.
std::optional<std::uint32_t> hexUnitAt(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    std::uint32_t unit = 0;
    const char* first = text.data() + at;
    auto [end, error] = std::from_chars(first, first + 4, unit, 16);
    if (error != std::errc() || end != first + 4)
        return std::nullopt;
    return unit;
}

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The library refuses a text that escapes a surrogate without its partner,
// but JSON.stringify writes one for a movie's text that holds it, and the
// movie's call would be lost over one character. This gives `text` with
// each such escape replaced by that of U+FFFD; nothing when there is none.
// Backslashes stand only inside texts in valid JSON and each starts an
// escape of two characters or, with "u", of six, so reading them in pairs
// from the start finds every escape; outside a text the JSON stays as
// invalid as it was, since no backslash is taken away.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text)
{
    std::optional<std::string> out;
    std::size_t copied = 0;
    std::size_t at = text.find('\\');
    while (at != std::string_view::npos && at + 1 < text.size()) {
        std::optional<std::uint32_t> unit = text[at + 1] == 'u' ? hexUnitAt(text, at + 2) : std::nullopt;
        if (!unit) {
            at = text.find('\\', at + 2);
            continue;
        }
        if (isHighSurrogate(*unit) && text.substr(at + 6, 2) == "\\u") {
            std::optional<std::uint32_t> next = hexUnitAt(text, at + 8);
            if (next && isLowSurrogate(*next)) {
                at = text.find('\\', at + 12);
                continue;
            }
        }
        if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) {
            if (!out)
                out.emplace();
            out->append(text.substr(copied, at - copied));
            out->append("\\ufffd");
            copied = at + 6;
        }
        at = text.find('\\', at + 6);
    }
    if (out)
        out->append(text.substr(copied));
    return out;
}

} // namespace

std::optional<base::Value> parseJSON(std::string_view text)
{
    // The library's lexer takes a NUL byte for the end of the input, so that
    // "1\0x" would read as 1. No NUL byte is JSON (inside a text it is a
    // control character that must be escaped): refuse it here.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> replaced = withLoneSurrogatesReplaced(text);
    std::string_view input = replaced ? std::string_view(*replaced) : text;
    ValueBuilder builder;
    // Strict: the value must be all there is; comments are not allowed.
    if (!Library::sax_parse(input.begin(), input.end(), &builder, Library::input_format_t::json, true, false))
        return std::nullopt;
    return builder.take();
}

JSONValue jsonText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t length = utf8SequenceLength(text.substr(i))) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Not UTF-8: the byte is the character of its code.
            appendUTF8(out, static_cast<unsigned char>(text[i]));
            ++i;
        }
    }
    return JSONValue(std::move(out));
}

std::string writeJSON(const JSONValue& value)
{
    // jsonText makes every text valid UTF-8, which the library checks again
    // as it writes; should the two ever disagree, a replacement character
    // is written rather than an exception thrown.
    return value.dump(-1, ' ', true, JSONValue::error_handler_t::replace);
}

std::string jsonString(std::string_view text)
{
    return writeJSON(jsonText(text));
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

} // namespace moviehost
