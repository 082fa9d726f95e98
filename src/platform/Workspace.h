#pragma once

#include "base/URL.h"

namespace platform {

// The desktop's default handlers.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens `url` with the user's default handler for its scheme (a web
    // address in the default browser). Never goes through a shell. Returns
    // whether a handler was started.
    virtual bool openURL(const base::URL& url) = 0;
};

} // namespace platform
