#pragma once

#include "base/URL.h"
#include "posix/Files.h"

#include <cstdint>
#include <optional>
#include <string>

// How the controller answers a movie's resource request: who loads it,
// whether it comes from the archive, and which plain file of the bundle it is.

namespace app {

// FlashLoadByView (1) when the URL's text holds "http" in any case anywhere,
// not only as its scheme; FlashLoadByDelegate (2) otherwise.
std::int32_t loadCodeForURL(const base::URL& url);

// Whether the URL's text holds ".swf" in any case anywhere (also inside a
// longer extension or the query): such requests are served from the archive.
bool isArchiveRequest(const base::URL& url);

// The file that a plain (non-archive) request names, opened for reading
// when the bundle folder `bundlePath` may serve it (posix's one rule for
// that: a regular file inside the bundle once ".." and symbolic links are
// resolved); nothing for a URL that is not a file URL or a file the rule
// refuses.
std::optional<posix::FileHandle> openBundleFileForURL(const base::URL& url, const std::string& bundlePath);

} // namespace app
