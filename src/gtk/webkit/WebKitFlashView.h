#pragma once

// The movie view on WebKitGTK: a WebKitWebView showing the movie host page,
// which runs the player runtime (Ruffle) from the plug-in folder that the
// shell chose. One custom URI scheme carries everything between the page and
// the view: the host page and the runtime's files, every resource a movie
// asks for (through the delegate's load questions and streams), and the
// page's synchronous bridge messages (function calls, FS commands, traces).
// moviehost/MovieHostProtocol.h describes the scheme's URLs.
//
// A movie's request arrives as a scheme URL and goes to the delegate as the
// file URL it stands for. Load code 2: the delegate's stream becomes the
// response. Load code 1 ("the view loads it itself"): a file inside the
// bundle is served from disk; anything else fails. URLs that the player
// fetches on its own (http and https, which the delegate would answer 1
// anyway) never reach the scheme: WebKit loads them. A request that nothing
// answers fails in the page as "not found", and the movie goes on. The host
// page, the runtime's files and the host movie are the view's own and are
// served without asking the delegate; so is the main movie, whose bytes
// loadMovie hands over.

#include "gtk/webkit/GtkFlashPreferences.h"
#include "gtk/window/GtkViewWidget.h"
#include "moviehost/MovieHostProtocol.h"
#include "platform/Bundle.h"
#include "platform/FlashView.h"
#include "platform/Log.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gtk {

class WebKitFlashViewFactory;

class WebKitFlashView final : public platform::FlashView, public WidgetBackedView {
public:
    // Use WebKitFlashViewFactory::initWithFrame.
    WebKitFlashView(WebKitFlashViewFactory& factory, WebKitWebView* webView, const base::Rect& frame, std::string playerFolder, std::string hostFolder);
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
    void setEnabledSecurity(bool enabled) override { m_enabledSecurity = enabled; }
    // Right clicks go to the movie, not to the player's own menu.
    void setSendRightClick(bool send) override { m_sendRightClick = send; }
    void setDelegate(platform::FlashViewDelegate* delegate) override { m_delegate = delegate; }

    // The movie plays once the player has started; a movie given earlier
    // waits for it, and a later one replaces the one playing.
    void loadMovie(std::vector<std::uint8_t> data, const base::URL& url, const base::URL& baseURL) override;

    // Inside a delegate call the assignment travels back with the call's
    // answer and is applied before the movie goes on; otherwise it is sent
    // to the page at once (or when the page is ready).
    void setVariable(const std::string& name, const std::string& value) override;

    WebKitWebView* webView() const { return m_webView; }

    // A request of this view's page on the custom scheme. Always answers it.
    void handleSchemeRequest(WebKitURISchemeRequest* request) noexcept;

private:
    struct MainMovie {
        GBytes* data = nullptr;
        std::string filePath; // decoded path of its file URL
        std::string schemeURL;
        std::string baseSchemeURL;
        std::string backgroundColor; // "#rrggbb"
        std::optional<moviehost::MovieHeader> header;
    };
    class Reply;

    void startPage();
    void serveFolderFile(Reply& reply, const std::string& folder, std::string_view relativeURLPath);
    void serveFile(Reply& reply, const std::string& path);
    void serveHostMovie(Reply& reply);
    void serveMovieRequest(Reply& reply, const std::string& uri);
    void handleBridge(Reply& reply, WebKitURISchemeRequest* request, std::string_view operation);
    std::string movieOptionsJSON() const;
    void runScript(const std::string& script);
    void releaseMovie();

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void onMap(GtkWidget*, gpointer self);

    WebKitFlashViewFactory& m_factory;
    WebKitWebView* m_webView;
    ViewWidget m_widget;
    std::string m_playerFolder;
    std::string m_hostFolder;
    platform::FlashViewDelegate* m_delegate = nullptr;
    base::Color m_background = base::Color::blackColor();
    bool m_enabledSecurity = true;
    bool m_sendRightClick = false;

    bool m_pageStarted = false;
    bool m_pageReady = false;
    int m_restarts = 0;
    std::optional<MainMovie> m_movie;
    // Assignments made outside a call before the page was ready.
    std::vector<moviehost::Assignment> m_pendingAssignments;
    // The assignments of the delegate call under way, if any.
    std::vector<moviehost::Assignment>* m_callAssignments = nullptr;
};

class WebKitFlashViewFactory final : public platform::FlashViewFactory {
public:
    // The plug-in folder is read from `preferences` whenever a view is made;
    // the movie host's files are in the bundle's Contents/Frameworks/MovieHost.
    WebKitFlashViewFactory(const GtkFlashPreferences& preferences, const platform::Bundle& bundle, platform::Log& log);
    ~WebKitFlashViewFactory() override;

    WebKitFlashViewFactory(const WebKitFlashViewFactory&) = delete;
    WebKitFlashViewFactory& operator=(const WebKitFlashViewFactory&) = delete;

    std::unique_ptr<platform::FlashView> initWithFrame(const base::Rect& frame) override;

    platform::Log& log() const { return m_log; }
    const platform::Bundle& bundle() const { return m_bundle; }

private:
    friend class WebKitFlashView;

    WebKitWebContext* context();
    void forget(WebKitFlashView* view);
    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);

    const GtkFlashPreferences& m_preferences;
    const platform::Bundle& m_bundle;
    platform::Log& m_log;
    WebKitWebContext* m_context = nullptr;
    std::map<WebKitWebView*, WebKitFlashView*> m_views;
};

} // namespace gtk
