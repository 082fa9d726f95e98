#pragma once

// Opens URLs with the desktop's default handler through GIO; never a shell.

#include "platform/Workspace.h"

namespace gtk {

class DesktopWorkspace final : public platform::Workspace {
public:
    bool openURL(const base::URL& url) override;
};

} // namespace gtk
