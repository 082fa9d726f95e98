#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace base {

// One setting's value: the number kinds the recorder settings use.
using SettingValue = std::variant<std::int32_t, float, std::uint32_t>;

// Recorder settings in the order they were given.
class RecorderSettings {
public:
    void set(std::string key, SettingValue value) { m_entries.emplace_back(std::move(key), value); }
    const std::vector<std::pair<std::string, SettingValue>>& entries() const { return m_entries; }
    const SettingValue* find(const std::string& key) const
    {
        for (const auto& [entryKey, value] : m_entries) {
            if (entryKey == key)
                return &value;
        }
        return nullptr;
    }
    // "{key = value; ...}" in order, for the log.
    std::string description() const;

private:
    std::vector<std::pair<std::string, SettingValue>> m_entries;
};

} // namespace base
