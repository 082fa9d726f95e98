/*
 * Builds a test name in one pass, holding back each separator until another letter or digit
 * follows, so "/a//b/" gives "a_b".
 */
#include "support/TestNames.h"

#include <cctype>

namespace testsupport {

std::string testNameFrom(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty())
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "empty" : name;
}

} // namespace testsupport
