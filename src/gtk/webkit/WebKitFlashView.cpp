#include "gtk/webkit/WebKitFlashView.h"

#include "gtk/support/Guard.h"
#include "gtk/webkit/WebKitFileStream.h"
#include "gtk/webkit/WebKitFlashStream.h"
#include "gtk/webkit/WebKitFlashViewFactory.h"
#include "moviehost/CSSColor.h"
#include "moviehost/ContentSecurityPolicy.h"
#include "moviehost/ContentTypes.h"
#include "moviehost/Rendering.h"
#include "moviehost/SafePaths.h"
#include "moviehost/SchemeURLs.h"
#include "posix/Files.h"
#include "posix/Processes.h"

#include <filesystem>
#include <utility>
#include <system_error>

namespace gtk {

using namespace moviehost;

namespace {

// A page whose web process dies is started again this many times in a row
// at most; a page that has run this long since its last start without
// dying starts the count again.
constexpr int kMaximumRestarts = 3;
constexpr std::chrono::seconds kRestartQuietPeriod { 60 };

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string inFolder(const std::string& folder, std::string_view name)
{
    return folder + "/" + std::string(name);
}

// Bytes that own the vector's storage, without a copy.
GRef<GBytes> bytesTakingVector(std::vector<std::uint8_t> data)
{
    auto* owned = new std::vector<std::uint8_t>(std::move(data));
    return adopt(g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer vector) {
        guarded("file bytes", [&] { delete static_cast<std::vector<std::uint8_t>*>(vector); });
    }, owned));
}

} // namespace

WebKitFlashView::WebKitFlashView(WebKitFlashViewFactory& factory, WebKitWebView* webView, const base::Rect& frame, std::optional<std::string> playerFolder, std::string hostFolder)
    : m_factory(factory)
    , m_webView(webView)
    , m_widget(GTK_WIDGET(webView), frame)
    , m_playerFolder(std::move(playerFolder))
    , m_hostFolder(std::move(hostFolder))
    , m_bridge(*this, webView, factory.log())
    , m_restartBudget(kMaximumRestarts, kRestartQuietPeriod)
{
    GdkRGBA black { 0, 0, 0, 1 };
    webkit_web_view_set_background_color(m_webView, &black);
    gtk_widget_set_can_focus(GTK_WIDGET(m_webView), TRUE);
    g_signal_connect(m_webView, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(m_webView, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(m_webView, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(m_webView, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(m_webView, "map", G_CALLBACK(onMap), this);
    // Not from inside the page's message: the page goes when it starts anew.
    m_bridge.setPlayerFailureHandler([this] {
        if (m_restartSource)
            return;
        m_restartSource = g_idle_add(onRestartAfterPlayerFailure, this);
    });
    m_memoryWatch = g_timeout_add_seconds(1, onWatchMemory, this);
    // Known to the factory before the page starts, so that its first
    // request finds this view.
    m_factory.registerView(m_webView, this);
    startPage();
}

WebKitFlashView::~WebKitFlashView()
{
    if (m_restartSource)
        g_source_remove(m_restartSource);
    g_source_remove(m_memoryWatch);
    for (auto& request : m_heldPlayerRequests)
        WebKitSchemeReply { request.get() }.notFound();
    g_signal_handlers_disconnect_by_data(m_webView, this);
    m_factory.forget(this);
}

// -- The page's life -------------------------------------------------------

void WebKitFlashView::startPage()
{
    // The player takes over a second to start, so the page starts it as
    // soon as the view exists, before any movie is known. Without the
    // runtime or the host page the view stays black.
    if (m_playerFolder && !isRegularFile(inFolder(*m_playerFolder, kPlayerScriptName))) {
        m_factory.log().log("Cannot find the Flash player runtime in \"" + *m_playerFolder + "\": the movie view stays black");
        return;
    }
    if (!isRegularFile(inFolder(m_hostFolder, kHostPageName))) {
        m_factory.log().log("Cannot find the movie host page in \"" + m_hostFolder + "\": the movie view stays black");
        return;
    }
    m_bridge.pageLoading();
    m_restartBudget.started(RestartBudget::Clock::now());
    webkit_web_view_load_uri(m_webView, std::string(kHostPageURL).c_str());
}

void WebKitFlashView::restartAfterTermination(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        restartPage("crashed");
        return;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        restartPage("over its memory limit");
        return;
    default:
        restartPage(std::exchange(m_endedForMemory, false) ? "over its memory limit" : "ended");
        return;
    }
}

void WebKitFlashView::restartPage(const std::string& reason)
{
    m_bridge.pageLoading();
    if (!m_restartBudget.takeRestart(RestartBudget::Clock::now())) {
        m_factory.log().log("Movie view: the player stopped again; the movie view stays black");
        return;
    }
    m_factory.log().log("Movie view: the player stopped (" + reason + "); starting it again");
    startPage();
}

void WebKitFlashView::setBackgroundColor(const base::Color& color)
{
    m_background = color;
    GdkRGBA rgba { color.red, color.green, color.blue, color.alpha };
    webkit_web_view_set_background_color(m_webView, &rgba);
}

void WebKitFlashView::loadMovie(std::vector<std::uint8_t> data, const base::URL& url, const base::URL& baseURL)
{
    MainMovie movie;
    movie.header = readMovieHeader(data);
    // The movie's own background, else the view's.
    bool hasBackground = movie.header && movie.header->backgroundRGB;
    MovieOptions options;
    options.backgroundColor = cssColor(hasBackground ? *movie.header->backgroundRGB : rgbOfColor(m_background));
    std::optional<std::string> schemeURL = schemeURLForFileURL(url.absoluteString());
    if (!schemeURL) {
        // Only file URLs are given here; anything else plays under a name
        // of its own inside the scheme.
        schemeURL = std::string(kFilePrefix) + "movie.swf";
    }
    // The page and the player get the file URL, in one spelling.
    options.url = *fileURLForSchemeURL(*schemeURL);
    movie.filePath = base::URL::URLWithString(options.url).value_or(base::URL()).path();
    std::optional<std::string> base = schemeURLForFileURL(baseURL.absoluteString());
    options.baseURL = folderURL(base ? *fileURLForSchemeURL(*base) : options.url.substr(0, options.url.rfind('/') + 1));
    options.renderer = std::string(m_factory.rendering().renderer);

    // The player plays the main movie as its root, so that the movie sees
    // only itself there; the host's actions in front of its first frame
    // take the shell's variables into it.
    std::optional<std::vector<std::uint8_t>> actions = posix::dataWithContentsOfFile(inFolder(m_hostFolder, kHostActionsName));
    std::optional<std::vector<std::uint8_t>> served = actions ? movieWithActionsFirst(data, *actions) : std::nullopt;
    if (!actions)
        m_factory.log().log("Cannot find the movie host's actions in \"" + m_hostFolder + "\": the main movie plays without the shell's variables");
    else if (!served)
        m_factory.log().log("Movie view: the main movie (SWF version " + std::to_string(movie.header ? movie.header->version : 0) + ") cannot run the host's actions: it plays without the shell's variables");
    if (served)
        data = std::move(*served);

    // The bytes are served as they are, without a copy.
    movie.data = bytesTakingVector(std::move(data));

    m_movie = std::move(movie);
    m_bridge.setMovie(std::move(options));
}

// -- Requests on the scheme ------------------------------------------------

bool WebKitFlashView::takePlayerFolder(const std::string& folder)
{
    if (m_playerFolder || !isRegularFile(inFolder(folder, kPlayerScriptName)))
        return false;
    m_playerFolder = folder;
    std::vector<GRef<WebKitURISchemeRequest>> held = std::move(m_heldPlayerRequests);
    for (auto& request : held)
        handleSchemeRequest(request.get());
    return true;
}

void WebKitFlashView::handleSchemeRequest(WebKitURISchemeRequest* request)
{
    if (!m_playerFolder && std::string_view(webkit_uri_scheme_request_get_uri(request)).starts_with(kPlayerPrefix)) {
        m_heldPlayerRequests.push_back(retain(request));
        return;
    }
    WebKitSchemeReply reply(request);
    try {
        std::string uri = webkit_uri_scheme_request_get_uri(request);
        if (uri.starts_with(kHostPrefix)) {
            std::string_view name = pathAfterPrefix(uri, kHostPrefix);
            if (name == kHostPageName)
                reply.addHeader("Content-Security-Policy", std::string(kHostPagePolicy));
            // The host's actions go into the main movie, not to the page.
            if (name != kHostActionsName)
                serveFolderFile(reply, m_hostFolder, name);
        } else if (uri.starts_with(kPlayerPrefix)) {
            serveFolderFile(reply, *m_playerFolder, pathAfterPrefix(uri, kPlayerPrefix));
        } else if (uri.starts_with(kBridgePrefix)) {
            m_bridge.handleMessage(request, pathAfterPrefix(uri, kBridgePrefix), reply);
        } else if (uri.starts_with(kFilePrefix)) {
            serveMovieRequest(reply, uri);
        }
    } catch (const std::exception& error) {
        m_factory.log().log(std::string("Movie view: a request failed: ") + error.what());
        reply.sendText(500, "text/plain", "Internal error");
    } catch (...) {
        reply.sendText(500, "text/plain", "Internal error");
    }
}

void WebKitFlashView::serveFolderFile(WebKitSchemeReply& reply, const std::string& folder, std::string_view relativeURLPath)
{
    std::optional<std::string> relative = safeRelativePath(relativeURLPath);
    if (!relative)
        return;
    serveFile(reply, inFolder(folder, *relative), folder);
}

void WebKitFlashView::serveFile(WebKitSchemeReply& reply, const std::string& path, const std::string& folder)
{
    // The one rule for files that the page and the movies ask for: a
    // regular file inside the folder once links and ".." are resolved;
    // never a FIFO or a device. The file is read as WebKit takes it.
    std::optional<posix::FileHandle> file = posix::openFileConfinedToFolder(path, folder);
    if (!file)
        return;
    std::int64_t length = file->seekToEndOfFile();
    if (length < 0 || !file->seekToFileOffset(0))
        return;
    reply.send(200, contentTypeForPath(path), fileInputStream(std::move(*file)), length);
}

void WebKitFlashView::serveMovieRequest(WebKitSchemeReply& reply, const std::string& uri)
{
    std::optional<std::string> fileText = fileURLForSchemeURL(uri);
    std::optional<base::URL> fileURL = fileText ? base::URL::URLWithString(*fileText) : std::nullopt;
    if (!fileURL)
        return;
    std::string path = fileURL->path();
    if (!isPlainAbsolutePath(path))
        return;

    // The main movie was handed over with its bytes; the player asks for it
    // by its URL.
    if (m_movie && path == m_movie->filePath) {
        reply.sendBytes(200, contentTypeForPath(path), m_movie->data.get());
        return;
    }
    platform::FlashViewDelegate* delegate = m_bridge.delegate();
    if (!delegate)
        return;

    base::URLRequest request { *fileURL };
    std::int32_t code = delegate->netscapeViewShouldLoadRequestOnTarget(*this, request, 0);
    if (code == platform::FlashLoadByDelegate) {
        WebKitFlashStream stream(*fileURL);
        delegate->netscapeViewLoadStream(*this, stream);
        if (!stream.isComplete())
            return;
        gint64 length = stream.receivedLength();
        if (GRef<GInputStream> body = stream.takeBody())
            reply.send(200, contentTypeForPath(path), std::move(body), length);
        return;
    }
    if (code == platform::FlashLoadByView) {
        // The view loads it itself: a file of the bundle, and nothing else.
        serveFile(reply, path, m_factory.bundle().bundlePath());
    }
}

// -- What the page may do --------------------------------------------------

WebKitFlashView::Policy WebKitFlashView::policyFor(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        // The page stays the host page; web pages open through the
        // shell's "goWeb" command only.
        if (uri && std::string_view(uri).starts_with(kHostPageURL))
            return Policy::Use;
        m_factory.log().log(std::string("Movie view: not opening ") + (uri ? uri : "(no address)"));
        return Policy::Ignore;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        m_factory.log().log(std::string("Movie view: not opening a window for ") + (uri && *uri ? uri : "(no address)"));
        return Policy::Ignore;
    }
    default:
        return Policy::Default;
    }
}

gboolean WebKitFlashView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    // A decision that fails is a refusal.
    Policy policy = guarded("movie view policy", Policy::Ignore, [&] { return static_cast<WebKitFlashView*>(self)->policyFor(decision, type); });
    switch (policy) {
    case Policy::Use:
        webkit_policy_decision_use(decision);
        return TRUE;
    case Policy::Ignore:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case Policy::Default:
        break;
    }
    return FALSE;
}

GtkWidget* WebKitFlashView::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    // No window opens from the page.
    return guarded("movie view new window", static_cast<GtkWidget*>(nullptr), [] { return static_cast<GtkWidget*>(nullptr); });
}

gboolean WebKitFlashView::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    // No browser menu (reload, back, inspect) over the movie.
    return guarded("movie view context menu", gboolean(TRUE), [] { return gboolean(TRUE); });
}

void WebKitFlashView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    guarded("movie view web process", [&] { static_cast<WebKitFlashView*>(self)->restartAfterTermination(reason); });
}

void WebKitFlashView::watchMemory()
{
    // WebKit's own limit is looked at on the web process's main thread,
    // which a player busy in one long call does not free; this one is looked
    // at from here.
    // FIXME: WebKit names no process of a view, so with several views each
    // ends its web process when any web process grows past the limit.
    if (m_endedForMemory)
        return;
    for (const posix::ChildProcess& child : posix::childProcesses()) {
        if (!child.name.starts_with("WebKitWebProces") || child.residentBytes <= kWebProcessMemoryLimit)
            continue;
        m_factory.log().log("Movie view: the web process takes " + std::to_string(child.residentBytes / (1024 * 1024)) + " MB, over its limit of "
            + std::to_string(kWebProcessMemoryLimit / (1024 * 1024)) + " MB; ending it");
        m_endedForMemory = true;
        webkit_web_view_terminate_web_process(m_webView);
        return;
    }
}

gboolean WebKitFlashView::onWatchMemory(gpointer self)
{
    guarded("movie view memory", [&] { static_cast<WebKitFlashView*>(self)->watchMemory(); });
    return G_SOURCE_CONTINUE;
}

gboolean WebKitFlashView::onRestartAfterPlayerFailure(gpointer self)
{
    guarded("movie view player failure", [&] {
        auto* view = static_cast<WebKitFlashView*>(self);
        view->m_restartSource = 0;
        // The renderer may be what failed (Ruffle's wgpu renderer was seen
        // to panic): the page starts anew with the one that needs least.
        view->m_bridge.setRenderer(std::string(kFallbackRenderer));
        view->restartPage("its core failed");
    });
    return G_SOURCE_REMOVE;
}

void WebKitFlashView::onMap(GtkWidget* widget, gpointer)
{
    // Keys go to the movie.
    guarded("movie view map", [&] { gtk_widget_grab_focus(widget); });
}

} // namespace gtk
