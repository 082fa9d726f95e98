#pragma once

// Opens URLs with the desktop's default handler through GIO; never a shell.
// A URL that no handler opens is said in the log, with GIO's reason.

#include "platform/Log.h"
#include "platform/Workspace.h"

namespace gtk {

class DesktopWorkspace final : public platform::Workspace {
public:
    explicit DesktopWorkspace(platform::Log& log)
        : m_log(log)
    {
    }

    bool openURL(const base::URL& url) override;

private:
    platform::Log& m_log;
};

} // namespace gtk
