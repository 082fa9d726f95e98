#pragma once

// The movie view on WebKitGTK: a WebKitWebView showing the movie host page,
// which runs the player runtime (Ruffle) from the plug-in folder that the
// shell chose. One custom URI scheme carries everything between the page and
// the view: the host page and the runtime's files, every resource a movie
// asks for (through the delegate's load questions and streams), and the
// page's synchronous bridge messages (WebKitMovieBridge).
// moviehost/SchemeURLs.h describes the scheme's URLs.
//
// A movie's request arrives as a scheme URL and goes to the delegate as the
// file URL it stands for. Load code 2: the delegate's stream becomes the
// response. Load code 1 ("the view loads it itself"): a file inside the
// bundle is served from disk; anything else fails. Every file the view
// serves, the host's and the player's included, passes the one rule of
// posix::openFileConfinedToFolder: a regular file inside its folder once
// links and ".." are resolved. The host page comes with a strict
// Content-Security-Policy (moviehost/ContentSecurityPolicy.h). URLs that the player
// fetches on its own (http and https, which the delegate would answer 1
// anyway) never reach the scheme: WebKit loads them. A request that nothing
// answers fails in the page as "not found", and the movie goes on. The host
// page and the runtime's files are the view's own and are served without
// asking the delegate; so is the main movie, whose bytes loadMovie hands
// over, with the host's actions in front of its first frame (see
// moviehost/MovieHeader.h and resources/moviehost/hostactions.py).
//
// The page never leaves the host page and opens no windows. When its web
// process dies, the page is started again, a few times in a row at most
// (moviehost::RestartBudget: a minute without dying starts the count again);
// so is a page whose player failed for good, and one whose web process grew
// past kWebProcessMemoryLimit, which the view ends.
//
// A view that the factory prepares ahead of the shell (see
// WebKitFlashViewFactory::prepareView) starts its page before the plug-in
// folder is known; the page's requests for the player's files wait until
// takePlayerFolder names it.

#include "gtk/support/GRef.h"
#include "gtk/webkit/WebKitMovieBridge.h"
#include "gtk/webkit/WebKitSchemeReply.h"
#include "gtk/window/GtkViewWidget.h"
#include "moviehost/MovieHeader.h"
#include "moviehost/RestartBudget.h"
#include "platform/FlashView.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gtk {

class WebKitFlashViewFactory;

class WebKitFlashView final : public platform::FlashView, public WidgetBackedView {
public:
    // Use WebKitFlashViewFactory::initWithFrame. The view's widget takes
    // `webView`. Without a player folder, the view is a prepared one.
    WebKitFlashView(WebKitFlashViewFactory& factory, WebKitWebView* webView, const base::Rect& frame, std::optional<std::string> playerFolder, std::string hostFolder);
    ~WebKitFlashView() override;

    WebKitFlashView(const WebKitFlashView&) = delete;
    WebKitFlashView& operator=(const WebKitFlashView&) = delete;

    ViewWidget& viewWidget() override { return m_widget; }

    base::Rect bounds() const override { return m_widget.bounds(); }
    base::Rect frame() const override { return m_widget.frame(); }
    void setFrame(const base::Rect& frame) override { m_widget.setFrame(frame); }
    // A movie view holds no views of its own; nothing is added.
    void addSubview(platform::View&) override { }

    void setBackgroundColor(const base::Color& color) override;
    // Without security the movies may script the page (ExternalInterface,
    // FS commands) and load from anywhere; the shell always turns it off.
    void setEnabledSecurity(bool enabled) override { m_bridge.setEnabledSecurity(enabled); }
    // Right clicks go to the movie, not to the player's own menu.
    void setSendRightClick(bool send) override { m_bridge.setSendRightClick(send); }
    void setDelegate(platform::FlashViewDelegate* delegate) override { m_bridge.setDelegate(delegate); }

    // The movie plays once the player has started; a movie given earlier
    // waits for it, and a later one replaces the one playing.
    void loadMovie(std::vector<std::uint8_t> data, const base::URL& url, const base::URL& baseURL) override;

    void setVariable(const std::string& name, const std::string& value) override { m_bridge.setVariable(name, value); }

    WebKitWebView* webView() const { return m_webView; }

    // A request of this view's page on the custom scheme. Answers it, at
    // once or, for a player file of a prepared view, once the folder is
    // known.
    void handleSchemeRequest(WebKitURISchemeRequest* request);

    // A prepared view learns its player folder: the player's files that its
    // page asked for are served. False, and nothing served, when the
    // folder has no runtime.
    bool takePlayerFolder(const std::string& folder);

private:
    struct MainMovie {
        GRef<GBytes> data;
        std::string filePath; // decoded path of its file URL
        std::optional<moviehost::MovieHeader> header;
    };
    // What the navigation policy makes of a decision.
    enum class Policy { Use, Ignore, Default };

    void startPage();
    void restartAfterTermination(WebKitWebProcessTerminationReason reason);
    // Starts the page anew after its player failed for `reason`, within the
    // restart budget.
    void restartPage(const std::string& reason);
    Policy policyFor(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

    void serveFolderFile(WebKitSchemeReply& reply, const std::string& folder, std::string_view relativeURLPath);
    void serveFile(WebKitSchemeReply& reply, const std::string& path, const std::string& folder);
    void serveMovieRequest(WebKitSchemeReply& reply, const std::string& uri);

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean onRestartAfterPlayerFailure(gpointer self);
    // Ends the web process when it grows past kWebProcessMemoryLimit.
    void watchMemory();
    static gboolean onWatchMemory(gpointer self);
    static void onMap(GtkWidget*, gpointer self);

    WebKitFlashViewFactory& m_factory;
    // Owned by m_widget, which lives as long as the view.
    WebKitWebView* m_webView;
    ViewWidget m_widget;
    std::optional<std::string> m_playerFolder;
    std::string m_hostFolder;
    // A prepared view's requests for player files, until the folder is known.
    std::vector<GRef<WebKitURISchemeRequest>> m_heldPlayerRequests;
    WebKitMovieBridge m_bridge;
    base::Color m_background = base::Color::blackColor();
    moviehost::RestartBudget m_restartBudget;
    guint m_restartSource = 0;
    guint m_memoryWatch = 0;
    bool m_endedForMemory = false;
    std::optional<MainMovie> m_movie;
};

} // namespace gtk
