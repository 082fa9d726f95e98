#pragma once

#include "support/Subprocess.h"
#include "support/TemporaryDirectory.h"
#include "support/Xvfb.h"

#include <memory>
#include <string>

namespace testsupport {

// The openbox window manager on a display of the test's own, with a home
// folder of its own, stopped by its process id when the object goes.
class Openbox {
public:
    // Starts openbox and waits until it manages the screen: until its
    // _NET_SUPPORTING_WM_CHECK window is named on the root window and it
    // has framed a window of the test's.
    explicit Openbox(const std::string& display, double startSeconds = kServerStartSeconds);

    // Empty when openbox runs; else why it does not.
    const std::string& failure() const { return m_failure; }

private:
    TemporaryDirectory m_home { "brindlewick-openbox" };
    std::unique_ptr<Subprocess> m_process;
    std::string m_failure;
};

} // namespace testsupport
