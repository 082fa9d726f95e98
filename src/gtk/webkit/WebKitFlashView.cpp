#include "gtk/webkit/WebKitFlashView.h"

#include "gtk/support/Guard.h"
#include "gtk/webkit/WebKitFlashStream.h"
#include "gtk/webkit/WebKitFlashViewFactory.h"
#include "moviehost/CSSColor.h"
#include "moviehost/ContentTypes.h"
#include "moviehost/Rendering.h"
#include "moviehost/SafePaths.h"
#include "moviehost/SchemeURLs.h"
#include "posix/Files.h"

#include <filesystem>
#include <system_error>

namespace gtk {

using namespace moviehost;

namespace {

// A page whose web process dies is started again this many times at most.
constexpr int kMaximumRestarts = 3;

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string inFolder(const std::string& folder, std::string_view name)
{
    return folder + "/" + std::string(name);
}

} // namespace

WebKitFlashView::WebKitFlashView(WebKitFlashViewFactory& factory, WebKitWebView* webView, const base::Rect& frame, std::optional<std::string> playerFolder, std::string hostFolder)
    : m_factory(factory)
    , m_webView(webView)
    , m_widget(GTK_WIDGET(webView), frame)
    , m_playerFolder(std::move(playerFolder))
    , m_hostFolder(std::move(hostFolder))
    , m_bridge(*this, webView, factory.log())
{
    GdkRGBA black { 0, 0, 0, 1 };
    webkit_web_view_set_background_color(m_webView, &black);
    gtk_widget_set_can_focus(GTK_WIDGET(m_webView), TRUE);
    g_signal_connect(m_webView, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(m_webView, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(m_webView, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(m_webView, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(m_webView, "map", G_CALLBACK(onMap), this);
    // Known to the factory before the page starts, so that its first
    // request finds this view.
    m_factory.registerView(m_webView, this);
    startPage();
}

WebKitFlashView::~WebKitFlashView()
{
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
    webkit_web_view_load_uri(m_webView, std::string(kHostPageURL).c_str());
}

void WebKitFlashView::restartAfterTermination(WebKitWebProcessTerminationReason reason)
{
    m_bridge.pageLoading();
    if (m_restarts >= kMaximumRestarts) {
        m_factory.log().log("Movie view: the player stopped again; the movie view stays black");
        return;
    }
    ++m_restarts;
    m_factory.log().log(std::string("Movie view: the player stopped (") + (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") + "); starting it again");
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
    options.fallbackRenderer = std::string(kFallbackRenderer);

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
    auto* bytes = new std::vector<std::uint8_t>(std::move(data));
    movie.data = adopt(g_bytes_new_with_free_func(bytes->data(), bytes->size(), [](gpointer vector) {
        guarded("movie bytes", [&] { delete static_cast<std::vector<std::uint8_t>*>(vector); });
    }, bytes));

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
            // The host's actions go into the main movie, not to the page.
            if (std::string_view name = pathAfterPrefix(uri, kHostPrefix); name != kHostActionsName)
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
    serveFile(reply, inFolder(folder, *relative));
}

void WebKitFlashView::serveFile(WebKitSchemeReply& reply, const std::string& path)
{
    if (!isRegularFile(path))
        return;
    GRef<GFile> file = adopt(g_file_new_for_path(path.c_str()));
    GRef<GFileInputStream> stream = adopt(g_file_read(file.get(), nullptr, nullptr));
    if (!stream)
        return;
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    reply.send(200, contentTypeForPath(path), retain(G_INPUT_STREAM(stream.get())), error ? -1 : gint64(size));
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
        if (liesInsideFolder(path, m_factory.bundle().bundlePath()))
            serveFile(reply, path);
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
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        return Policy::Ignore;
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

void WebKitFlashView::onMap(GtkWidget* widget, gpointer)
{
    // Keys go to the movie.
    guarded("movie view map", [&] { gtk_widget_grab_focus(widget); });
}

} // namespace gtk
