#pragma once

#include <functional>

namespace testsupport {

// Bounds a wait that fails; waits poll, so a passing one ends as soon as it
// can. Generous for a loaded machine, where starting a process alone can
// take seconds.
inline constexpr double kFailingWaitSeconds = 15;

// Runs the default GLib main context until `done` says so or `seconds` have
// passed. Returns whether `done` was reached.
bool runMainLoopUntil(const std::function<bool()>& done, double seconds = kFailingWaitSeconds);

// Lets the main context handle what comes for about `seconds`.
void runMainLoopFor(double seconds);

} // namespace testsupport
