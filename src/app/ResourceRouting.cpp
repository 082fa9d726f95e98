#include "app/ResourceRouting.h"

#include "base/AsciiText.h"
#include "platform/FlashView.h"
#include "posix/Files.h"

namespace app {

std::int32_t loadCodeForURL(const base::URL& url)
{
    return base::containsIgnoringASCIICase(url.absoluteString(), "http") ? platform::FlashLoadByView : platform::FlashLoadByDelegate;
}

bool isArchiveRequest(const base::URL& url)
{
    return base::containsIgnoringASCIICase(url.absoluteString(), ".swf");
}

std::optional<std::string> bundleFileForURL(const base::URL& url, const std::string& bundlePath)
{
    if (!url.isFileURL())
        return std::nullopt;
    std::string path = url.path();
    // A NUL would end the path early for the system.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::optional<std::string> file = posix::canonicalPath(path);
    std::optional<std::string> bundle = posix::canonicalPath(bundlePath);
    if (!file || !bundle)
        return std::nullopt;
    // With the slash, a sibling folder such as "Brindlewick.app-evil" does
    // not pass for the bundle.
    std::string prefix = *bundle;
    if (prefix.back() != '/')
        prefix += '/';
    if (file->compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return file;
}

} // namespace app
