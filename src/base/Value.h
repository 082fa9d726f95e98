#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace base {

// An argument that a movie passes with a command: the ActionScript value
// turned into one of six kinds. description() gives the text that the
// command bridge formats with "%@".
class Value {
public:
    enum class Kind { Null, Boolean, Number, Text, List, Object };

    Value() = default; // null
    static Value null() { return Value(); }
    static Value boolean(bool value);
    static Value number(double value);
    static Value text(std::string value);
    static Value list(std::vector<Value> items);
    static Value object(std::map<std::string, Value> members);

    Kind kind() const { return m_kind; }
    bool booleanValue() const { return m_boolean; }
    double numberValue() const { return m_number; }
    const std::string& textValue() const { return m_text; }
    const std::vector<Value>& items() const { return m_items; }
    const std::map<std::string, Value>& members() const { return m_members; }

    // The value as text: a text stays as it is; a number in its shortest
    // exact decimal form ("3", "0.5", "-1e+21"); booleans "1" and "0"; null
    // "<null>"; a list "(a, b)"; an object "{key = value; other = 2;}" with
    // its keys in sorted order.
    std::string description() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    Kind m_kind = Kind::Null;
    bool m_boolean = false;
    double m_number = 0;
    std::string m_text;
    std::vector<Value> m_items;
    std::map<std::string, Value> m_members;
};

using ValueList = std::vector<Value>;

} // namespace base
