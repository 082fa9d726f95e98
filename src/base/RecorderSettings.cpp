/*
 * Writes the settings as text for the log in the order they were set; a key set twice appears
 * twice.
 */
#include "base/RecorderSettings.h"

#include "base/Value.h"

namespace base {

std::string RecorderSettings::description() const
{
    std::string result = "{";
    for (const auto& [key, value] : m_entries) {
        if (result.size() > 1)
            result += ' ';
        // A double holds all three number kinds exactly, so a single formatter serves them.
        double number = std::visit([](auto v) { return static_cast<double>(v); }, value);
        result += key + " = " + Value::number(number).description() + ";";
    }
    return result + "}";
}

} // namespace base
