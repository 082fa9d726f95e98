/*
 * Builds tagged values and renders them as text. Each factory sets the kind and the one field that
 * belongs to it, and description() picks the field by that kind. Lists and objects render their
 * contents by calling description() on each item, so nesting of any depth comes out as one string.
 */
#include "base/Value.h"

#include <charconv>
#include <cmath>

namespace base {

Value Value::boolean(bool value)
{
    Value result;
    result.m_kind = Kind::Boolean;
    result.m_boolean = value;
    return result;
}

Value Value::number(double value)
{
    Value result;
    result.m_kind = Kind::Number;
    result.m_number = value;
    return result;
}

Value Value::text(std::string value)
{
    Value result;
    result.m_kind = Kind::Text;
    result.m_text = std::move(value);
    return result;
}

Value Value::list(std::vector<Value> items)
{
    Value result;
    result.m_kind = Kind::List;
    result.m_items = std::move(items);
    return result;
}

Value Value::object(std::map<std::string, Value> members)
{
    Value result;
    result.m_kind = Kind::Object;
    result.m_members = std::move(members);
    return result;
}

namespace {

std::string numberDescription(double value)
{
    // NaN is handled apart so that its sign does not show; to_chars may write "-nan".
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 1.0 gives "1" and 0.5 gives "0.5". It adds no terminating NUL, hence
    // the end pointer.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

} // namespace

std::string Value::description() const
{
    switch (m_kind) {
    case Kind::Null:
        return "<null>";
    case Kind::Boolean:
        // The same text as for the numbers 1 and 0, so the two kinds cannot be told apart in the
        // output.
        return m_boolean ? "1" : "0";
    case Kind::Number:
        return numberDescription(m_number);
    case Kind::Text:
        return m_text;
    case Kind::List: {
        std::string result = "(";
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                result += ", ";
            result += m_items[i].description();
        }
        return result + ")";
    }
    case Kind::Object: {
        std::string result = "{";
        // The map yields its members sorted by key, not in the order they were added.
        for (const auto& [key, member] : m_members) {
            // Only the opening brace is there before the first member, so the blank goes between
            // members: "{a = 1; b = 2;}".
            if (result.size() > 1)
                result += ' ';
            result += key + " = " + member.description() + ";";
        }
        return result + "}";
    }
    }
    return {};
}

} // namespace base
