/*
 * Builds the text forms of recorder settings and errors.
 */
#include "AudioRecorder.h"

#include "Value.h"

namespace platform {

std::string RecorderSettings::description() const
{
    std::string result = "{";
    for (const auto& [key, value] : m_entries) {
        // The brace alone makes the size 1, so the space goes only between entries, not before the
        // first.
        if (result.size() > 1)
            result += ' ';
        double number = std::visit([](auto v) { return static_cast<double>(v); }, value);
        result += key + " = " + Value::number(number).description() + ";";
    }
    return result + "}";
}

std::string Error::description() const
{
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription + "\"";
}

} // namespace platform
