#pragma once

#include <optional>
#include <string>

namespace testsupport {

// Sets an environment variable for the life of the object (or removes it,
// for no value) and puts back what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Changes the value again; the one from before is still put back.
    void set(const std::optional<std::string>& value);

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace testsupport
