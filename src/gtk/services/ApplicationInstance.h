#pragma once

// One course on a desktop: the program's GtkApplication owns the
// application's id on the session bus. The first start owns it and runs
// the course; a later start on the same bus (from the menu or the command
// line) asks the running one to present its window, hands it its launch
// token, and ends. Without a session bus, or where the bus refuses the id,
// the program runs on its own.
//
// The course runs on the shell's own main loop (ShellApplication), not in
// g_application_run(): the GtkApplication only owns the id and takes
// activations, which GLib delivers on that loop.

#include "gtk/support/GRef.h"
#include "platform/Log.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace gtk {

class ApplicationInstance {
public:
    enum class Role {
        // This process runs the course; later launches come to it through
        // the activation handler.
        Primary,
        // Another process runs the course on this bus and has presented
        // its window for this launch: end with status 0.
        HandedOver,
        // Another process owns the id but did not answer the hand-over.
        HandOverFailed,
    };

    // `applicationID` must be a valid GApplication id. Failures and the
    // hand-over go to `log`, which must outlive this.
    ApplicationInstance(const char* applicationID, platform::Log& log);
    // Ends the registration: the primary's GtkApplication shuts down and
    // lets go of the id, so that the next launch is the course again.
    ~ApplicationInstance();

    ApplicationInstance(const ApplicationInstance&) = delete;
    ApplicationInstance& operator=(const ApplicationInstance&) = delete;

    // Registers the id on the session bus; call once, with the display
    // open (GtkApplication's start-up needs it). As a later launch, asks
    // the running instance to present its window and hands it
    // `launchToken`, waiting a bounded time for its answer. Should the
    // running instance end in between, this launch becomes the primary.
    Role start(const std::optional<std::string>& launchToken);

    // What the primary does when a later launch activates it, on the main
    // loop. GTK has given the launch's token to the display by then, so
    // that gtk_window_present() asks for the focus with it. Empty: nothing.
    void setActivationHandler(std::function<void()> handler) { m_activationHandler = std::move(handler); }

    // The registered application (for gtk_window_set_application), once
    // start() has returned Primary; else null.
    GtkApplication* gtkApplication() const { return m_primary ? m_application.get() : nullptr; }

private:
    enum class Uniqueness {
        Unique,
        NonUnique,
    };
    // Creates and registers a GtkApplication; false (and the reason in the
    // log) when the bus refused it.
    bool registerApplication(Uniqueness uniqueness);
    // Asks the primary to present its window; false when it did not answer.
    bool handOver(const std::optional<std::string>& launchToken);
    // Ends the registration of m_application as g_application_run() does.
    void unregisterApplication();
    static void onActivate(GApplication* application, gpointer self);

    const char* m_applicationID;
    platform::Log& m_log;
    GRef<GtkApplication> m_application;
    bool m_primary = false;
    std::function<void()> m_activationHandler;
};

} // namespace gtk
