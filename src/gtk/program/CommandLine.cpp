#include "gtk/program/CommandLine.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace gtk {

CommandLineAction parseCommandLine(int& argc, char**& argv)
{
    gboolean showVersion = FALSE;
    GOptionEntry entries[] = {
        { "version", 0, 0, G_OPTION_ARG_NONE, &showVersion, "Print the version and exit", nullptr },
        {},
    };

    g_autoptr(GOptionContext) context = g_option_context_new(nullptr);
    g_option_context_set_summary(context, "Plays the interactive phonics course that is installed with the program.");
    g_option_context_add_main_entries(context, entries, nullptr);
    // GTK's options; the display is opened later, once the command line
    // has asked for a window at all.
    g_option_context_add_group(context, gtk_get_option_group(FALSE));
    // --help, --help-all and --help-gtk print here and end the process with
    // status 0.
    g_option_context_set_help_enabled(context, TRUE);

    g_autoptr(GError) error = nullptr;
    std::string problem;
    if (!g_option_context_parse(context, &argc, &argv, &error))
        problem = error->message;
    else if (argc > 1)
        problem = std::string("The program takes no arguments, and was given \"") + argv[1] + "\"";
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\nTry \"%s --help\" for the options.\n", g_get_prgname(), problem.c_str(), g_get_prgname());
        return CommandLineAction::UsageError;
    }
    if (showVersion) {
        std::printf("Brindlewick %s\n", BRINDLEWICK_VERSION);
        return CommandLineAction::Exit;
    }
    return CommandLineAction::Run;
}

} // namespace gtk
