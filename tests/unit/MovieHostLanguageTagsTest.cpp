// The language tag the page gets from the user's locales.

#include "moviehost/LanguageTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moviehost;

namespace {

// Feeds ordered lists of locales to languageTagForLocales and compares the single tag that comes
// back; a list without a usable entry gives "en-US".
struct TagCase {
    std::vector<std::string> locales;
    const char* tag;
};

class LanguageTags : public testing::TestWithParam<TagCase> { };

TEST_P(LanguageTags, TheFirstLocaleThatMakesATagCounts)
{
    EXPECT_EQ(languageTagForLocales(GetParam().locales), GetParam().tag) << testing::PrintToString(GetParam().locales);
}

// Encoding and modifier are dropped and the underscore becomes a hyphen: "C" is passed over, then
// "sr_RS@latin" gives "sr-RS".
INSTANTIATE_TEST_SUITE_P(Cases, LanguageTags, testing::Values(
    TagCase { { "C.UTF-8", "C" }, "en-US" },
    TagCase { {}, "en-US" },
    TagCase { { "POSIX" }, "en-US" },
    TagCase { { "de_DE.UTF-8", "de_DE", "de", "C" }, "de-DE" },
    TagCase { { "C", "sr_RS@latin" }, "sr-RS" },
    TagCase { { "fr" }, "fr" },
    TagCase { { "x_", "e1_US", "en_US" }, "en-US" }));

} // namespace
