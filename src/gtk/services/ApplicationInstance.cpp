#include "gtk/services/ApplicationInstance.h"

#include "gtk/support/Guard.h"

#include <gio/gio.h>

namespace gtk {

namespace {

// How often a start tries to be the course or hand over to it: once more
// when the running instance ended in between (it stops answering while it
// tears down, and lets go of the id when it exits).
constexpr int kUniqueAttempts = 2;
// How long a later launch waits for the running instance to present its
// window: it answers at once unless it is stuck.
constexpr int kHandOverTimeoutMilliseconds = 10000;
// The interface and platform-data key by which GApplication's primary takes
// an activation (and GtkApplication gives the token to the display).
constexpr const char* kApplicationInterface = "org.freedesktop.Application";
constexpr const char* kStartupIDKey = "desktop-startup-id";

} // namespace

ApplicationInstance::ApplicationInstance(const char* applicationID, platform::Log& log)
    : m_applicationID(applicationID)
    , m_log(log)
{
}

ApplicationInstance::~ApplicationInstance()
{
    unregisterApplication();
}

void ApplicationInstance::unregisterApplication()
{
    if (!m_application)
        return;
    GApplication* application = G_APPLICATION(m_application.get());
    g_signal_handlers_disconnect_by_data(application, this);
    // GApplication shuts down and leaves the bus only at the end of
    // g_application_run(), so that is run here with nothing left to do:
    // the local command line answers at once (no activation), and quits,
    // which keeps the run from waiting on the main loop or dispatching
    // what is pending there.
    if (g_application_get_is_registered(application)) {
        g_signal_connect(application, "handle-local-options", G_CALLBACK(+[](GApplication* application, GVariantDict*, gpointer) -> gint {
            g_application_quit(application);
            return 0;
        }), nullptr);
        g_application_run(application, 0, nullptr);
    }
    m_application = {};
}

bool ApplicationInstance::registerApplication(Uniqueness uniqueness)
{
    unregisterApplication();
    GApplicationFlags flags = uniqueness == Uniqueness::Unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    m_application = adopt(gtk_application_new(m_applicationID, flags));
    g_signal_connect(m_application.get(), "activate", G_CALLBACK(onActivate), this);

    // Without a session bus GLib registers the application as one of its
    // own, without an error. The primary's GtkApplication starts up here
    // (the display is open by now).
    g_autoptr(GError) error = nullptr;
    if (g_application_register(G_APPLICATION(m_application.get()), nullptr, &error))
        return true;
    m_log.log(std::string("Cannot register ") + m_applicationID + " on the session bus: " + (error ? error->message : "unknown error"));
    unregisterApplication();
    return false;
}

ApplicationInstance::Role ApplicationInstance::start(const std::optional<std::string>& launchToken)
{
    bool unanswered = false;
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
        unanswered = false;
        if (!registerApplication(Uniqueness::Unique))
            continue;
        if (!g_application_get_is_remote(G_APPLICATION(m_application.get()))) {
            m_primary = true;
            return Role::Primary;
        }
        if (handOver(launchToken))
            return Role::HandedOver;
        unanswered = true;
    }
    if (unanswered)
        return Role::HandOverFailed;

    // The bus would not let the id be owned: one course all the same, on
    // its own. Where even that fails it runs without a GtkApplication,
    // and takes no activations.
    m_log.log(std::string("Running on its own, without owning ") + m_applicationID + " on the session bus");
    registerApplication(Uniqueness::NonUnique);
    m_primary = true;
    return Role::Primary;
}

bool ApplicationInstance::handOver(const std::optional<std::string>& launchToken)
{
    GApplication* application = G_APPLICATION(m_application.get());
    GDBusConnection* connection = g_application_get_dbus_connection(application);
    const char* objectPath = g_application_get_dbus_object_path(application);
    if (!connection || !objectPath)
        return false;

    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE_VARDICT);
    if (launchToken)
        g_variant_builder_add(&platformData, "{sv}", kStartupIDKey, g_variant_new_string(launchToken->c_str()));

    // The call GApplication makes for g_application_activate(), made here
    // and waited for: the answer comes once the running instance has
    // presented its window, or says why not.
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(connection, m_applicationID, objectPath, kApplicationInterface, "Activate",
        g_variant_new("(a{sv})", &platformData), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMilliseconds, nullptr, &error);
    if (!reply) {
        m_log.log(std::string("The running Brindlewick (") + m_applicationID + " on the session bus) did not answer: " + (error ? error->message : "unknown error"));
        return false;
    }
    m_log.log("Brindlewick already runs on this desktop: its window comes to the front");
    return true;
}

void ApplicationInstance::onActivate(GApplication*, gpointer self)
{
    guarded("a later launch of the application", [&] {
        auto* instance = static_cast<ApplicationInstance*>(self);
        if (instance->m_activationHandler)
            instance->m_activationHandler();
    });
}

} // namespace gtk
