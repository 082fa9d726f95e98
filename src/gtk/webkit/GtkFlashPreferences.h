#pragma once

#include "platform/FlashView.h"

#include <string>

namespace gtk {

// The movie views' shared settings: the folder of the player runtime that
// the shell chose at launch. Movie views read it when they load their player.
class GtkFlashPreferences final : public platform::FlashPreferences {
public:
    void setFlashPluginPath(const std::string& path) override { m_flashPluginPath = path; }
    // Empty until the shell has chosen.
    const std::string& flashPluginPath() const { return m_flashPluginPath; }

private:
    std::string m_flashPluginPath;
};

} // namespace gtk
