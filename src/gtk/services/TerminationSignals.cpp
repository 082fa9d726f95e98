#include "gtk/services/TerminationSignals.h"

#include "gtk/support/Guard.h"

#include <glib-unix.h>

#include <csignal>

namespace gtk {

struct TerminationSignals::Watch {
    TerminationSignals* signals;
    const char* name;
    guint source;
};

namespace {

struct Signal {
    int number;
    const char* name;
};

constexpr Signal kTerminationSignals[] = {
    { SIGTERM, "SIGTERM" },
    { SIGINT, "SIGINT" },
    { SIGHUP, "SIGHUP" },
};

} // namespace

TerminationSignals::TerminationSignals(std::function<void(const char* name)> handler)
    : m_handler(std::move(handler))
{
    for (const Signal& signal : kTerminationSignals) {
        auto watch = std::make_unique<Watch>(Watch { this, signal.name, 0 });
        // GLib's handler only notes the signal; the callback runs on the
        // main loop, first among what is ready there.
        GSource* source = g_unix_signal_source_new(signal.number);
        g_source_set_priority(source, G_PRIORITY_HIGH);
        g_source_set_callback(source, [](gpointer data) -> gboolean {
            auto* watch = static_cast<Watch*>(data);
            guarded("a termination signal", [&] { watch->signals->m_handler(watch->name); });
            return G_SOURCE_CONTINUE;
        }, watch.get(), nullptr);
        watch->source = g_source_attach(source, nullptr);
        g_source_unref(source);
        m_watches.push_back(std::move(watch));
    }
}

TerminationSignals::~TerminationSignals()
{
    // Once the last source of a signal is gone, GLib gives the signal back
    // its default action.
    for (const std::unique_ptr<Watch>& watch : m_watches)
        g_source_remove(watch->source);
}

} // namespace gtk
