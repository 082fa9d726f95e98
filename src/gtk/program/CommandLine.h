#pragma once

namespace gtk {

// What the command line asks for.
enum class CommandLineAction {
    // Start the application.
    Run,
    // Help or the version was printed: end with status 0.
    Exit,
    // An unknown option or an argument: the usage error was printed on
    // standard error; end with status 2.
    UsageError,
};

// Parses the command line with GLib's option parser: our options (--help,
// --version) and GTK's own (--display, --class, --name, --gtk-module, ...),
// which it removes from argc/argv and keeps for GTK. Opens no display.
CommandLineAction parseCommandLine(int& argc, char**& argv);

} // namespace gtk
