/*
 * Remembers one variable's earlier value and restores it through the same set() that changes it,
 * so a variable that was absent is removed again.
 */
#include "support/ScopedEnvironment.h"

#include <cstdlib>

namespace testsupport {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    // Copied, because a later setenv may invalidate the pointer.
    if (const char* old = std::getenv(m_name.c_str()))
        m_old = old;
    set(value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    set(m_old);
}

void ScopedEnvironment::set(const std::optional<std::string>& value)
{
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace testsupport
