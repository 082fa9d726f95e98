#pragma once

// The language the page and the player are told the user speaks.

#include <string>
#include <vector>

namespace moviehost {

// The language tag for the page from the user's locale names (as
// g_get_language_names gives them, most preferred first): "de_DE.UTF-8"
// gives "de-DE". "C", "POSIX" and names that make no tag are skipped; with
// none left, "en-US". The player refuses to start under a tag like "C".
std::string languageTagForLocales(const std::vector<std::string>& localeNames);

} // namespace moviehost
