#pragma once

// JSON between the host page and the view: a reader into base::Value and
// the few pieces the view writes (texts, booleans, objects whose members
// keep their order).
//
// Our own, small, rather than json-glib: the json-glib that Debian 12 ships
// (1.6) takes much that is not JSON ("01", ".5", single quotes, comments, bad
// escapes, text after the value), wraps integers beyond 64 bits into wrong
// numbers, cuts texts at "\u0000", turns a lone surrogate into bytes that
// are no UTF-8, and knows no nesting limit.

#include "base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace moviehost {

// How deeply lists and objects may nest in a message.
inline constexpr int kMaximumNesting = 128;

// Parses one JSON text into a Value: null, booleans, numbers, texts, lists
// and objects (duplicate keys: the last one counts). A number too large for
// a double is an infinity, one too small a zero, as in JavaScript; a lone
// surrogate escape becomes U+FFFD. Nothing for anything malformed, nested
// deeper than kMaximumNesting, or followed by more than blanks.
std::optional<base::Value> parseJSON(std::string_view text);

// `text` as a JSON string literal. Valid UTF-8 passes through; every byte
// that is not part of valid UTF-8 stands for the character of that code
// (U+0080 to U+00FF), so a movie receives one character per byte.
std::string jsonString(std::string_view text);

// "true" or "false".
std::string_view jsonBoolean(bool value);

// The member `name` of an object; null when `object` is no object or has no
// such member.
const base::Value* member(const base::Value& object, const std::string& name);

// A JSON object written member by member, in the order they are added.
class JSONObjectWriter {
public:
    // Adds `key` with `json`, a value already written as JSON.
    JSONObjectWriter& add(std::string_view key, std::string_view json);

    // The object's text; the writer is empty afterwards.
    std::string finish();

private:
    std::string m_text;
};

} // namespace moviehost
