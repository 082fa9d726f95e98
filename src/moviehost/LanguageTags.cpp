/*
 * Returns the first locale name that has the shape of a language tag, rewritten as one, or a fixed
 * default. Only the shape is checked, not whether the language exists.
 */
#include "moviehost/LanguageTags.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace moviehost {

std::string languageTagForLocales(const std::vector<std::string>& localeNames)
{
    for (const std::string& name : localeNames) {
        // Drops the encoding and the modifier: "sr_RS@latin" becomes "sr_RS".
        std::string tag = name.substr(0, name.find_first_of(".@"));
        std::replace(tag.begin(), tag.end(), '_', '-');
        // language (2 or 3 letters), then optional subtags of letters and digits
        std::size_t dash = tag.find('-');
        std::string_view language = std::string_view(tag).substr(0, dash);
        // The length alone rules out "C" and "POSIX".
        bool valid = (language.size() == 2 || language.size() == 3)
            && std::all_of(language.begin(), language.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        if (valid && dash != std::string::npos) {
            std::string_view rest = std::string_view(tag).substr(dash + 1);
            // Refuses empty subtags, such as those that "de_" or "de__DE" would leave.
            valid = !rest.empty() && rest.back() != '-' && rest.find("--") == std::string_view::npos
                && std::all_of(rest.begin(), rest.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
        }
        if (valid)
            return tag;
    }
    return "en-US";
}

} // namespace moviehost
