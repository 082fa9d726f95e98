// Feeds arbitrary text to the URL-to-entry-name path: the URL parser, the
// load code and archive test, the name derivation and its checksum.

#include "archive/EntryName.h"
#include "app/ResourceRouting.h"

#include <cstdint>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkName(const std::string& specifier, const std::string& name)
{
    // Checked first, or the unsigned subtraction below would wrap for a longer name.
    check(name.size() <= specifier.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Lines the name up with the specifier's tail: a 10-character name against 12 characters
        // starts at index 2.
        char original = specifier[specifier.size() - name.size() + i];
        char expected = (original >= 'a' && original <= 'z') ? static_cast<char>(original - 'a' + 'A') : original;
        check(name[i] == expected);
    }
    // rfind takes the last "DATA/", so a name holding it twice fails; without one the name must be
    // as long as the whole specifier.
    std::size_t folder = name.rfind("DATA/");
    check(folder == std::string::npos ? name.size() == specifier.size() : folder == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CCRC32 crc;
    // The raw text is tried too, so input that URLWithString rejects still reaches the name
    // derivation.
    checkName(text, archive::entryNameForResourceSpecifier(text));
    if (std::optional<base::URL> url = base::URL::URLWithString(text)) {
        std::int32_t code = app::loadCodeForURL(*url);
        check(code == 1 || code == 2);
        (void)app::isArchiveRequest(*url);
        std::string name = archive::entryNameForURL(*url);
        checkName(url->resourceSpecifier(), name);
        (void)archive::entryChecksum(crc, name);
        (void)url->path();
    }
    return 0;
}
