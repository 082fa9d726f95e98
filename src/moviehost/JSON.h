#pragma once

// JSON between the host page and the view, on nlohmann-json: a reader into
// base::Value, and the writing of the view's replies and scripts.
//
// The reader takes standard JSON only (RFC 8259, UTF-8): no leading zeros,
// comments, single quotes, NaN, bytes that are no UTF-8 or text after the
// value. It also keeps "\u0000" inside texts, reads integers of any length
// as doubles (never wrapped around) and holds nesting to kMaximumNesting
// without recursing, so that a deep document cannot exhaust the stack.

#include "base/Value.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace moviehost {

// How deeply lists and objects may nest in a message: a value inside this
// many lists and objects is refused.
inline constexpr int kMaximumNesting = 128;

// Parses one JSON text into a Value: null, booleans, numbers, texts, lists
// and objects (duplicate keys: the last one counts). A number too small for
// a double is zero; one too large for it is refused, as is anything
// malformed, nested deeper than kMaximumNesting or followed by more than
// blanks. An escaped surrogate without its partner becomes U+FFFD (the
// page's JSON.stringify writes one for a movie's text that holds it).
std::optional<base::Value> parseJSON(std::string_view text);

// A value that the view writes as JSON. Its objects keep their members in
// the order they were added.
using JSONValue = nlohmann::ordered_json;

// `text` as a JSON text value. Valid UTF-8 stays as it is; every byte that
// is not part of valid UTF-8 stands for the character of that code (U+0080
// to U+00FF), so a movie receives one character per byte.
JSONValue jsonText(std::string_view text);

// The JSON of `value` on one line, in ASCII: every other character is
// written as an escape.
std::string writeJSON(const JSONValue& value);

// writeJSON(jsonText(text)): `text` as a JSON string literal.
std::string jsonString(std::string_view text);

// The member `name` of an object; null when `object` is no object or has no
// such member.
const base::Value* member(const base::Value& object, const std::string& name);

} // namespace moviehost
