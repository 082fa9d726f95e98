#include "gtk/webkit/WebKitFlashViewFactory.h"

#include "gtk/support/Guard.h"
#include "gtk/webkit/WebKitFlashView.h"
#include "moviehost/LanguageTags.h"
#include "moviehost/SchemeURLs.h"

#include <string>
#include <vector>

namespace gtk {

WebKitFlashViewFactory::WebKitFlashViewFactory(const GtkFlashPreferences& preferences, const platform::Bundle& bundle, platform::Log& log)
    : m_preferences(preferences)
    , m_bundle(bundle)
    , m_log(log)
{
}

WebKitFlashViewFactory::~WebKitFlashViewFactory() = default;

WebKitWebContext* WebKitFlashViewFactory::context()
{
    if (m_context)
        return m_context.get();
    // Under memory pressure WebKit lets go of its caches first; past the
    // limit the web process ends itself, when its main thread is free to
    // look (the view watches as well, see WebKitFlashView.h).
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, guint(kWebProcessMemoryLimit / (1024 * 1024)));
    webkit_memory_pressure_settings_set_conservative_threshold(memory, 0.3);
    webkit_memory_pressure_settings_set_strict_threshold(memory, 0.4);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory, 1.0);
    m_context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr)));
    webkit_memory_pressure_settings_free(memory);
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(m_context.get(), std::string(moviehost::kScheme).c_str(), onSchemeRequest, this, nullptr);

    std::vector<std::string> locales;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
        locales.emplace_back(*name);
    std::string tag = moviehost::languageTagForLocales(locales);
    const gchar* languages[] = { tag.c_str(), nullptr };
    webkit_web_context_set_preferred_languages(m_context.get(), languages);
    return m_context.get();
}

std::unique_ptr<platform::FlashView> WebKitFlashViewFactory::initWithFrame(const base::Rect& frame)
{
    GRef<WebKitSettings> settings = adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_webgl(settings.get(), TRUE);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);

    // A floating reference, which the view's widget sinks.
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "settings", settings.get(), nullptr));
    std::string hostFolder = m_bundle.bundlePath() + "/Contents/Frameworks/MovieHost";
    return std::make_unique<WebKitFlashView>(*this, WEBKIT_WEB_VIEW(widget), frame, m_preferences.flashPluginPath(), hostFolder);
}

void WebKitFlashViewFactory::registerView(WebKitWebView* webView, WebKitFlashView* view)
{
    m_views[webView] = view;
}

void WebKitFlashViewFactory::forget(WebKitFlashView* view)
{
    std::erase_if(m_views, [&](const auto& entry) { return entry.second == view; });
}

void WebKitFlashViewFactory::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self)
{
    guarded("movie view request", [&] {
        auto* factory = static_cast<WebKitFlashViewFactory*>(self);
        auto found = factory->m_views.find(webkit_uri_scheme_request_get_web_view(request));
        if (found == factory->m_views.end()) {
            g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No movie view");
            webkit_uri_scheme_request_finish_error(request, error);
            return;
        }
        found->second->handleSchemeRequest(request);
    });
}

} // namespace gtk
