#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// A name for a parameterised test made from any text (a URL, a path): its
// letters and digits, each run of other characters one "_", none at the
// ends; "empty" for text without a letter or digit.
std::string testNameFrom(std::string_view text);

} // namespace testsupport
