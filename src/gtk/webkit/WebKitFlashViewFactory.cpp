#include "gtk/webkit/WebKitFlashViewFactory.h"

#include "gtk/support/Guard.h"
#include "gtk/webkit/WebKitFlashView.h"
#include "gtk/webkit/WebKitWebProcessExtension.h"
#include "moviehost/EngineEnvironment.h"
#include "moviehost/LanguageTags.h"
#include "moviehost/SchemeURLs.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace gtk {

namespace {

// Whether a DRM render node that this user may open is there: without one,
// WebKit's GL is Mesa's software rasteriser.
bool renderNodeUsable()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

std::optional<std::string_view> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// The engine's start-up settings (moviehost/EngineEnvironment.h) go into
// this process's environment, which WebKit reads here and hands to the web
// process it starts; a variable that is set already keeps its value, so
// that a user or a benchmark can choose otherwise.
void prepareWebProcessEnvironment(moviehost::PageCompositing compositing)
{
    unsigned cores = moviehost::engineProcessorCores(environmentValue("WTF_numberOfProcessorCores"), sysconf(_SC_NPROCESSORS_ONLN));
    for (const moviehost::EnvironmentSetting& setting : moviehost::webProcessEnvironment(cores, compositing))
        g_setenv(setting.name.c_str(), setting.value.c_str(), FALSE);
}

} // namespace

WebKitFlashViewFactory::WebKitFlashViewFactory(const GtkFlashPreferences& preferences, const platform::Bundle& bundle, platform::Log& log)
    : m_preferences(preferences)
    , m_bundle(bundle)
    , m_log(log)
    , m_rendering(moviehost::renderingFor(moviehost::graphicsKindFor(renderNodeUsable(), environmentValue("LIBGL_ALWAYS_SOFTWARE"), environmentValue("BRINDLEWICK_GRAPHICS"))))
{
    // Before WebKit reads its environment, that is before the first view.
    prepareWebProcessEnvironment(m_rendering.compositing);
}

WebKitFlashViewFactory::~WebKitFlashViewFactory()
{
    // The prepared view goes before the context and the map it is in.
    m_prepared.reset();
}

WebKitWebContext* WebKitFlashViewFactory::context()
{
    if (m_context)
        return m_context.get();
    // Under memory pressure WebKit lets go of its caches first; past the
    // limit the web process ends itself, when its main thread is free to
    // look (the view watches as well, see WebKitFlashView.h). WebKit
    // measures by reading the web process's whole /proc/self/smaps on its
    // main thread, which at a still movie costs more than the movie itself
    // when done every second, so it keeps its own interval (30 s); the
    // view's watch is the quick one.
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, guint(kWebProcessMemoryLimit / (1024 * 1024)));
    webkit_memory_pressure_settings_set_conservative_threshold(memory, 0.3);
    webkit_memory_pressure_settings_set_strict_threshold(memory, 0.4);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    m_context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr)));
    webkit_memory_pressure_settings_free(memory);
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(m_context.get(), std::string(moviehost::kScheme).c_str(), onSchemeRequest, this, nullptr);
    loadWebProcessExtension(m_context.get(), m_bundle, m_log);

    std::vector<std::string> locales;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
        locales.emplace_back(*name);
    std::string tag = moviehost::languageTagForLocales(locales);
    const gchar* languages[] = { tag.c_str(), nullptr };
    webkit_web_context_set_preferred_languages(m_context.get(), languages);
    return m_context.get();
}

WebKitWebView* WebKitFlashViewFactory::makeWebView()
{
    GRef<WebKitSettings> settings = adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_webgl(settings.get(), TRUE);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
    if (m_rendering.compositing == moviehost::PageCompositing::Software)
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The course speaks from its first frame: the page's audio may start
    // without a click. WebKit's default policy keeps a page's audio
    // suspended until the user's first gesture, whatever the setting above
    // says; this policy is this view's own, not a global switch.
    GRef<WebKitWebsitePolicies> policies = adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

    // A floating reference, which the view's widget sinks.
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "settings", settings.get(),
        "website-policies", policies.get(), nullptr));
}

void WebKitFlashViewFactory::prepareView()
{
    if (m_prepared)
        return;
    std::string hostFolder = m_bundle.bundlePath() + "/Contents/Frameworks/MovieHost";
    m_prepared = std::make_unique<WebKitFlashView>(*this, makeWebView(), base::Rect {}, std::nullopt, hostFolder);
}

std::unique_ptr<platform::FlashView> WebKitFlashViewFactory::initWithFrame(const base::Rect& frame)
{
    std::string hostFolder = m_bundle.bundlePath() + "/Contents/Frameworks/MovieHost";
    if (std::unique_ptr<WebKitFlashView> prepared = std::move(m_prepared)) {
        // The prepared page goes on with the plug-in folder chosen now;
        // without a runtime there, a new view says so and stays black, as
        // one made now would.
        if (prepared->takePlayerFolder(m_preferences.flashPluginPath())) {
            prepared->setFrame(frame);
            return prepared;
        }
    }
    return std::make_unique<WebKitFlashView>(*this, makeWebView(), frame, m_preferences.flashPluginPath(), hostFolder);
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
