/*
 * Sorts a movie's requests by substring tests on the whole URL text, the form the controller holds
 * when it chooses a loader and then a source, and opens plain files only through the confinement
 * check.
 */
#include "app/ResourceRouting.h"

#include "base/AsciiText.h"
#include "platform/FlashView.h"

namespace app {

std::int32_t loadCodeForURL(const base::URL& url)
{
    return base::containsIgnoringASCIICase(url.absoluteString(), "http") ? platform::FlashLoadByView : platform::FlashLoadByDelegate;
}

bool isArchiveRequest(const base::URL& url)
{
    return base::containsIgnoringASCIICase(url.absoluteString(), ".swf");
}

std::optional<posix::FileHandle> openBundleFileForURL(const base::URL& url, const std::string& bundlePath)
{
    if (!url.isFileURL())
        return std::nullopt;
    return posix::openFileConfinedToFolder(url.path(), bundlePath);
}

} // namespace app
