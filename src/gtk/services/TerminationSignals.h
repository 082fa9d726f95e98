#pragma once

// SIGTERM (the session or the system stopping the program), SIGINT (Ctrl-C
// in a terminal) and SIGHUP (the terminal going away), taken on the main
// loop instead of ending the process where it stands, so that the program
// ends through its own teardown. A lost session bus comes as SIGTERM too:
// GDBus raises it when the bus goes away.

#include <glib.h>

#include <functional>
#include <memory>
#include <vector>

namespace gtk {

class TerminationSignals {
public:
    // From now on each of the three signals calls `handler` with the
    // signal's name ("SIGTERM"), on the main loop, ahead of other events.
    explicit TerminationSignals(std::function<void(const char* name)> handler);
    // The signals' default actions hold again.
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    struct Watch;
    std::function<void(const char* name)> m_handler;
    std::vector<std::unique_ptr<Watch>> m_watches;
};

} // namespace gtk
