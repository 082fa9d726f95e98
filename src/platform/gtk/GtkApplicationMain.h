#pragma once

namespace platform::gtk {

// The application main: loads the main interface file from the bundle that
// holds the executable, creates the controller and connects it, runs the
// main loop, and returns the process's exit status (0 when the application
// ended normally, 1 when it could not start).
int applicationMain(int argc, char** argv);

} // namespace platform::gtk
