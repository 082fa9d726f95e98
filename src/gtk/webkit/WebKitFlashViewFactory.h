#pragma once

// Makes the WebKit movie views. All of them share one web context, which
// carries the movie host's scheme (its requests go to the view whose page
// made them) and the user's language.
//
// The web process, the host page and the player take most of a second to
// start, so the program prepares the first view (prepareView) as soon as
// the display is open, while the window, the controller and the archive's
// index are still being set up: its web process starts and its host page
// loads, with the player's files held back until the shell has chosen the
// plug-in folder. The controller's initWithFrame then gets that view, the
// same as a new one; a view made later starts from nothing.

#include "gtk/support/GRef.h"
#include "gtk/webkit/GtkFlashPreferences.h"
#include "moviehost/Rendering.h"
#include "platform/Bundle.h"
#include "platform/FlashView.h"
#include "platform/Log.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>

namespace gtk {

// The most that the web process may take, about four times what a course
// needs: the player holds whatever a movie makes it hold (its own conversion
// of a call's arguments expands a list that holds another list many times
// over), and the shell keeps its memory by ending a web process that grows
// past this and starting its page anew.
inline constexpr std::uint64_t kWebProcessMemoryLimit = 2048ull * 1024 * 1024;

class WebKitFlashView;

class WebKitFlashViewFactory final : public platform::FlashViewFactory {
public:
    // The plug-in folder is read from `preferences` whenever a view is made;
    // the movie host's files are in the bundle's Contents/Frameworks/MovieHost.
    WebKitFlashViewFactory(const GtkFlashPreferences& preferences, const platform::Bundle& bundle, platform::Log& log);
    ~WebKitFlashViewFactory() override;

    WebKitFlashViewFactory(const WebKitFlashViewFactory&) = delete;
    WebKitFlashViewFactory& operator=(const WebKitFlashViewFactory&) = delete;

    // Starts the first view's page ahead of initWithFrame (see above).
    void prepareView();

    std::unique_ptr<platform::FlashView> initWithFrame(const base::Rect& frame) override;

    platform::Log& log() const { return m_log; }
    const moviehost::RenderingChoice& rendering() const { return m_rendering; }
    const platform::Bundle& bundle() const { return m_bundle; }

private:
    friend class WebKitFlashView;

    WebKitWebContext* context();
    WebKitWebView* makeWebView();
    // The view whose page is shown in `webView`, from before its page starts
    // until it goes away.
    void registerView(WebKitWebView* webView, WebKitFlashView* view);
    void forget(WebKitFlashView* view);
    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);

    const GtkFlashPreferences& m_preferences;
    const platform::Bundle& m_bundle;
    platform::Log& m_log;
    GRef<WebKitWebContext> m_context;
    moviehost::RenderingChoice m_rendering;
    std::map<WebKitWebView*, WebKitFlashView*> m_views;
    std::unique_ptr<WebKitFlashView> m_prepared;
};

} // namespace gtk
