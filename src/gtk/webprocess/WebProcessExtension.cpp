// The web-process extension: WebKit loads it into the web process that
// plays the course and calls webkit_web_extension_initialize_with_user_data()
// before the page starts. It registers the application's sound output there,
// under the names the view hands it, so that the page's Web Audio (the
// player's sound) plays through it: a short buffer, the application's name
// and icon on the sound server, and no silence for good when the server
// restarts. The sound output's lines for the log go to the view, since only
// the application writes the log.

#include "gtk/soundoutput/SoundOutput.h"
#include "gtk/webprocess/ExtensionProtocol.h"

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace {

WebKitWebExtension* gExtension = nullptr;

std::string stringIn(GVariant* dictionary, const char* key)
{
    if (!dictionary || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE_VARDICT))
        return {};
    const char* value = nullptr;
    if (!g_variant_lookup(dictionary, key, "&s", &value) || !value)
        return {};
    return value;
}

// On the web process's main thread, where WebKit may be called.
gboolean sendLogLine(gpointer data)
{
    auto* line = static_cast<std::string*>(data);
    if (gExtension) {
        WebKitUserMessage* message = webkit_user_message_new(gtk::webprocess::kLogMessageName, g_variant_new_string(line->c_str()));
        webkit_web_extension_send_message_to_context(gExtension, message, nullptr, nullptr, nullptr);
    }
    delete line;
    return G_SOURCE_REMOVE;
}

// The sound output logs on GStreamer's threads.
void logFromAnyThread(const std::string& line)
{
    g_main_context_invoke(nullptr, sendLogLine, new std::string(line));
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, const GVariant* userData)
{
    gExtension = WEBKIT_WEB_EXTENSION(g_object_ref(extension));
    GVariant* settings = const_cast<GVariant*>(userData);
    gtk::SoundOutputSettings output;
    output.applicationName = stringIn(settings, gtk::webprocess::kApplicationNameKey);
    output.iconName = stringIn(settings, gtk::webprocess::kIconNameKey);
    output.log = logFromAnyThread;
    if (!gtk::registerSoundOutput(output))
        logFromAnyThread("Cannot register the sound output in the web process: its sound plays through GStreamer's default sink");
}
