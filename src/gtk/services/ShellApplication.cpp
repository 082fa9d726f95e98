/*
 * Runs one GLib main loop, with a flag beside it because a quit before the run would be lost.
 */
#include "gtk/services/ShellApplication.h"

namespace gtk {

ShellApplication::ShellApplication()
    : m_loop(adopt(g_main_loop_new(nullptr, FALSE)))
{
}

void ShellApplication::run()
{
    if (!m_terminated)
        g_main_loop_run(m_loop.get());
}

void ShellApplication::terminate(const void*)
{
    m_terminated = true;
    g_main_loop_quit(m_loop.get());
}

} // namespace gtk
