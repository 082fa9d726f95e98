#include "gtk/webkit/WebKitWebProcessExtension.h"

#include "gtk/program/ProgramIdentity.h"
#include "gtk/support/Guard.h"
#include "gtk/webprocess/ExtensionProtocol.h"

#include <string>

namespace gtk {

namespace {

gboolean onUserMessage(WebKitWebContext*, WebKitUserMessage* message, gpointer log)
{
    return guarded("a message from the web process", gboolean(FALSE), [&]() -> gboolean {
        if (std::string(webkit_user_message_get_name(message)) != webprocess::kLogMessageName)
            return FALSE;
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
            static_cast<platform::Log*>(log)->log(g_variant_get_string(parameters, nullptr));
        return TRUE;
    });
}

} // namespace

void loadWebProcessExtension(WebKitWebContext* context, const platform::Bundle& bundle, platform::Log& log)
{
    std::string folder = bundle.bundlePath() + webprocess::kExtensionFolder;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    GVariantDict settings;
    g_variant_dict_init(&settings, nullptr);
    g_variant_dict_insert(&settings, webprocess::kApplicationNameKey, "s", applicationName());
    g_variant_dict_insert(&settings, webprocess::kIconNameKey, "s", applicationID());
    // The context takes the floating reference.
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_dict_end(&settings));
    g_signal_connect(context, "user-message-received", G_CALLBACK(onUserMessage), &log);
}

} // namespace gtk
