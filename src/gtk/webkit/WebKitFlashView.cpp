#include "gtk/webkit/WebKitFlashView.h"

#include "gtk/webkit/WebKitFlashStream.h"
#include "posix/Files.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace gtk {

using namespace moviehost;

namespace {

constexpr const char* kHostMovieName = "hostmovie.swf";
constexpr const char* kPlayerScriptName = "ruffle.js";
// A page whose web process dies is started again this many times at most.
constexpr int kMaximumRestarts = 3;

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Whether `path` (absolute, without dot segments) lies inside `folder`.
// Links inside the bundle are the bundle's own business and are followed.
bool liesInside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Up to `limit` bytes of the start of a zlib stream.
std::vector<std::uint8_t> inflateStart(std::span<const std::uint8_t> compressed, std::size_t limit)
{
    std::vector<std::uint8_t> out(limit);
    GZlibDecompressor* decompressor = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB);
    std::size_t read = 0;
    std::size_t written = 0;
    while (written < limit && read < compressed.size()) {
        gsize bytesRead = 0;
        gsize bytesWritten = 0;
        GError* error = nullptr;
        GConverterResult result = g_converter_convert(G_CONVERTER(decompressor), compressed.data() + read, compressed.size() - read,
            out.data() + written, limit - written, G_CONVERTER_NO_FLAGS, &bytesRead, &bytesWritten, &error);
        read += bytesRead;
        written += bytesWritten;
        if (error) {
            g_error_free(error);
            break;
        }
        if (result == G_CONVERTER_FINISHED || (bytesRead == 0 && bytesWritten == 0))
            break;
    }
    g_object_unref(decompressor);
    out.resize(written);
    return out;
}

// The header of a movie, compressed (zlib) or not.
std::optional<MovieHeader> movieHeader(const std::vector<std::uint8_t>& data)
{
    if (data.size() >= 8 && data[0] == 'C' && data[1] == 'W' && data[2] == 'S') {
        // The eight header bytes stay plain; the rest is one zlib stream.
        std::vector<std::uint8_t> plain { 'F', 'W', 'S', data[3], data[4], data[5], data[6], data[7] };
        std::vector<std::uint8_t> body = inflateStart(std::span(data).subspan(8), 64 * 1024);
        plain.insert(plain.end(), body.begin(), body.end());
        return readUncompressedMovieHeader(plain);
    }
    return readUncompressedMovieHeader(data);
}

std::uint32_t rgbOfColor(const base::Color& color)
{
    auto channel = [](float value) { return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (channel(color.red) << 16) | (channel(color.green) << 8) | channel(color.blue);
}

} // namespace

// The answer to one scheme request. Whatever path a request takes, it is
// answered exactly once: a reply that nothing filled answers "not found"
// when it goes away, so that the page sees the request fail and goes on.
class WebKitFlashView::Reply {
public:
    explicit Reply(WebKitURISchemeRequest* request)
        : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)))
    {
    }
    ~Reply()
    {
        if (!m_answered)
            notFound();
        g_object_unref(m_request);
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    bool answered() const { return m_answered; }

    // Takes the stream.
    void send(int status, const std::string& contentType, GInputStream* body, gint64 length)
    {
        if (m_answered) {
            g_object_unref(body);
            return;
        }
        m_answered = true;
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
        webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
        webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
        // fetch() reads the type from the headers, not from the response's
        // content type alone.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_replace(headers, "Content-Type", contentType.c_str());
        if (length >= 0)
            soup_message_headers_replace(headers, "Content-Length", std::to_string(length).c_str());
        soup_message_headers_replace(headers, "Cache-Control", "no-store");
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(m_request, response);
        g_object_unref(response);
        g_object_unref(body);
    }

    void sendBytes(int status, const std::string& contentType, GBytes* bytes)
    {
        gsize size = g_bytes_get_size(bytes);
        send(status, contentType, g_memory_input_stream_new_from_bytes(bytes), gint64(size));
    }

    void sendText(int status, const std::string& contentType, const std::string& text)
    {
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        sendBytes(status, contentType, bytes);
        g_bytes_unref(bytes);
    }

    void sendJSON(const std::string& json) { sendText(200, "application/json", json); }

    void notFound() { sendText(404, "text/plain", "Not found"); }

private:
    WebKitURISchemeRequest* m_request;
    bool m_answered = false;
};

WebKitFlashView::WebKitFlashView(WebKitFlashViewFactory& factory, WebKitWebView* webView, const base::Rect& frame, std::string playerFolder, std::string hostFolder)
    : m_factory(factory)
    , m_webView(webView)
    , m_widget(GTK_WIDGET(webView), frame)
    , m_playerFolder(std::move(playerFolder))
    , m_hostFolder(std::move(hostFolder))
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
    m_factory.m_views[m_webView] = this;
    startPage();
}

WebKitFlashView::~WebKitFlashView()
{
    g_signal_handlers_disconnect_by_data(m_webView, this);
    m_factory.forget(this);
    releaseMovie();
}

void WebKitFlashView::startPage()
{
    // The player takes over a second to start, so the page starts it as
    // soon as the view exists, before any movie is known. Without the
    // runtime or the host page the view stays black.
    if (!isRegularFile(m_playerFolder + "/" + kPlayerScriptName)) {
        m_factory.log().log("Cannot find the Flash player runtime in \"" + m_playerFolder + "\": the movie view stays black");
        return;
    }
    if (!isRegularFile(m_hostFolder + "/host.html")) {
        m_factory.log().log("Cannot find the movie host page in \"" + m_hostFolder + "\": the movie view stays black");
        return;
    }
    m_pageStarted = true;
    m_pageReady = false;
    webkit_web_view_load_uri(m_webView, std::string(kHostPageURL).c_str());
}

void WebKitFlashView::setBackgroundColor(const base::Color& color)
{
    m_background = color;
    GdkRGBA rgba { color.red, color.green, color.blue, color.alpha };
    webkit_web_view_set_background_color(m_webView, &rgba);
}

void WebKitFlashView::releaseMovie()
{
    if (m_movie && m_movie->data)
        g_bytes_unref(m_movie->data);
    m_movie.reset();
}

void WebKitFlashView::loadMovie(std::vector<std::uint8_t> data, const base::URL& url, const base::URL& baseURL)
{
    MainMovie movie;
    movie.header = movieHeader(data);
    std::optional<std::uint32_t> background = movie.header ? movie.header->backgroundRGB : std::nullopt;
    movie.backgroundColor = cssColor(background.value_or(rgbOfColor(m_background)));
    std::optional<std::string> schemeURL = schemeURLForFileURL(url.absoluteString());
    if (!schemeURL) {
        // Only file URLs are given here; anything else plays under a name
        // of its own inside the scheme.
        schemeURL = std::string(kFilePrefix) + "movie.swf";
    }
    movie.schemeURL = *schemeURL;
    movie.filePath = base::URL::URLWithString(*fileURLForSchemeURL(movie.schemeURL)).value_or(base::URL()).path();
    std::optional<std::string> base = schemeURLForFileURL(baseURL.absoluteString());
    movie.baseSchemeURL = folderURL(base.value_or(movie.schemeURL.substr(0, movie.schemeURL.rfind('/') + 1)));
    auto* bytes = new std::vector<std::uint8_t>(std::move(data));
    movie.data = g_bytes_new_with_free_func(bytes->data(), bytes->size(), [](gpointer vector) { delete static_cast<std::vector<std::uint8_t>*>(vector); }, bytes);

    releaseMovie();
    m_movie = std::move(movie);
    if (m_pageReady)
        runScript("brindlewickHost.loadMovie(" + movieOptionsJSON() + ");");
    // Otherwise the page's ready message picks it up.
}

std::string WebKitFlashView::movieOptionsJSON() const
{
    if (!m_movie)
        return "null";
    std::string json = "{";
    json += "\"hostMovie\":" + jsonString(std::string(kHostPrefix) + kHostMovieName);
    json += ",\"url\":" + jsonString(m_movie->schemeURL);
    json += ",\"base\":" + jsonString(m_movie->baseSchemeURL);
    json += ",\"backgroundColor\":" + jsonString(m_movie->backgroundColor);
    json += std::string(",\"security\":") + (m_enabledSecurity ? "true" : "false");
    json += std::string(",\"sendRightClick\":") + (m_sendRightClick ? "true" : "false");
    json += ",\"fileRewrite\":" + jsonString(std::string(kFilePrefix));
    return json + "}";
}

void WebKitFlashView::setVariable(const std::string& name, const std::string& value)
{
    if (m_callAssignments) {
        m_callAssignments->push_back({ name, value });
        return;
    }
    if (!m_pageReady) {
        m_pendingAssignments.push_back({ name, value });
        return;
    }
    runScript("brindlewickHost.setVariable(" + jsonString(name) + "," + jsonString(value) + ");");
}

void WebKitFlashView::runScript(const std::string& script)
{
    webkit_web_view_evaluate_javascript(m_webView, script.data(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebKitFlashView::handleSchemeRequest(WebKitURISchemeRequest* request) noexcept
{
    try {
        Reply reply(request);
        try {
            std::string uri = webkit_uri_scheme_request_get_uri(request);
            if (uri.starts_with(kHostPrefix) && pathAfterPrefix(uri, kHostPrefix) == kHostMovieName)
                serveHostMovie(reply);
            else if (uri.starts_with(kHostPrefix))
                serveFolderFile(reply, m_hostFolder, pathAfterPrefix(uri, kHostPrefix));
            else if (uri.starts_with(kPlayerPrefix))
                serveFolderFile(reply, m_playerFolder, pathAfterPrefix(uri, kPlayerPrefix));
            else if (uri.starts_with(kBridgePrefix))
                handleBridge(reply, request, pathAfterPrefix(uri, kBridgePrefix));
            else if (uri.starts_with(kFilePrefix))
                serveMovieRequest(reply, uri);
        } catch (const std::exception& error) {
            m_factory.log().log(std::string("Movie view: a request failed: ") + error.what());
            reply.sendText(500, "text/plain", "Internal error");
        } catch (...) {
            reply.sendText(500, "text/plain", "Internal error");
        }
    } catch (...) {
        // Nothing may leave a WebKit callback.
    }
}

void WebKitFlashView::serveFolderFile(Reply& reply, const std::string& folder, std::string_view relativeURLPath)
{
    std::optional<std::string> relative = safeRelativePath(relativeURLPath);
    if (!relative)
        return;
    serveFile(reply, folder + "/" + *relative);
}

void WebKitFlashView::serveFile(Reply& reply, const std::string& path)
{
    if (!isRegularFile(path))
        return;
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    if (!stream)
        return;
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    reply.send(200, contentTypeForPath(path), G_INPUT_STREAM(stream), error ? -1 : gint64(size));
}

void WebKitFlashView::serveHostMovie(Reply& reply)
{
    std::string path = m_hostFolder + "/" + kHostMovieName;
    std::optional<std::vector<std::uint8_t>> host = posix::dataWithContentsOfFile(path);
    if (!host)
        return;
    if (m_movie && m_movie->header) {
        if (std::optional<std::vector<std::uint8_t>> fitted = hostMovieFittedTo(*host, *m_movie->header))
            host = std::move(fitted);
    }
    GBytes* bytes = g_bytes_new(host->data(), host->size());
    reply.sendBytes(200, contentTypeForPath(path), bytes);
    g_bytes_unref(bytes);
}

void WebKitFlashView::serveMovieRequest(Reply& reply, const std::string& uri)
{
    std::optional<std::string> fileText = fileURLForSchemeURL(uri);
    std::optional<base::URL> fileURL = fileText ? base::URL::URLWithString(*fileText) : std::nullopt;
    if (!fileURL)
        return;
    std::string path = fileURL->path();
    if (!isPlainAbsolutePath(path))
        return;

    // The main movie was handed over with its bytes; the host movie asks
    // for it by its URL.
    if (m_movie && path == m_movie->filePath) {
        reply.sendBytes(200, contentTypeForPath(path), m_movie->data);
        return;
    }
    if (!m_delegate)
        return;

    base::URLRequest request { *fileURL };
    std::int32_t code = m_delegate->netscapeViewShouldLoadRequestOnTarget(*this, request, 0);
    if (code == platform::FlashLoadByDelegate) {
        WebKitFlashStream stream(*fileURL);
        m_delegate->netscapeViewLoadStream(*this, stream);
        if (stream.isComplete()) {
            gint64 length = stream.receivedLength();
            reply.send(200, contentTypeForPath(path), stream.takeBody(), length);
        }
        return;
    }
    if (code == platform::FlashLoadByView) {
        // The view loads it itself: a file of the bundle, and nothing else.
        if (liesInside(path, m_factory.bundle().bundlePath()))
            serveFile(reply, path);
    }
}

void WebKitFlashView::handleBridge(Reply& reply, WebKitURISchemeRequest* request, std::string_view operation)
{
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::strcmp(method, "POST") != 0)
        return;

    std::string body;
    if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
        char buffer[64 * 1024];
        bool tooLarge = false;
        while (true) {
            gssize count = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
            if (count <= 0)
                break;
            if (body.size() + std::size_t(count) > kMaximumMessageBytes) {
                tooLarge = true;
                break;
            }
            body.append(buffer, std::size_t(count));
        }
        g_object_unref(stream);
        if (tooLarge) {
            m_factory.log().log("Movie view: a message from the page was larger than " + std::to_string(kMaximumMessageBytes) + " bytes and was dropped");
            reply.sendText(413, "text/plain", "Too large");
            return;
        }
    }

    if (operation == "ready") {
        m_pageReady = true;
        std::string json = "{\"movie\":" + movieOptionsJSON() + ",\"assignments\":" + encodeAssignments(m_pendingAssignments) + "}";
        m_pendingAssignments.clear();
        reply.sendJSON(json);
        return;
    }
    if (operation == "call") {
        std::optional<FunctionCallMessage> call = decodeFunctionCall(body);
        if (!call) {
            reply.sendText(400, "text/plain", "Bad message");
            return;
        }
        std::vector<Assignment> assignments;
        std::string result;
        if (m_delegate) {
            m_callAssignments = &assignments;
            try {
                result = m_delegate->flashViewCallFunctionWithArguments(*this, call->name, call->arguments);
            } catch (...) {
                m_callAssignments = nullptr;
                throw;
            }
            m_callAssignments = nullptr;
        }
        reply.sendJSON(encodeFunctionReply(result, assignments));
        return;
    }
    if (operation == "fscommand") {
        std::optional<FSCommandMessage> command = decodeFSCommand(body);
        if (!command) {
            reply.sendText(400, "text/plain", "Bad message");
            return;
        }
        std::vector<Assignment> assignments;
        if (m_delegate) {
            m_callAssignments = &assignments;
            try {
                m_delegate->flashViewInvokeFSCommandWithArguments(*this, command->command, command->arguments);
            } catch (...) {
                m_callAssignments = nullptr;
                throw;
            }
            m_callAssignments = nullptr;
        }
        reply.sendJSON(encodeCommandReply(assignments));
        return;
    }
    if (operation == "trace" || operation == "log") {
        std::optional<std::vector<std::string>> lines = decodeLogLines(body);
        if (!lines) {
            reply.sendText(400, "text/plain", "Bad message");
            return;
        }
        const char* prefix = operation == "trace" ? "trace: " : "Movie view: ";
        for (const std::string& text : *lines) {
            // One log line for each line of the text.
            std::size_t start = 0;
            while (true) {
                std::size_t end = text.find_first_of("\r\n", start);
                m_factory.log().log(prefix + text.substr(start, end == std::string::npos ? std::string::npos : end - start));
                if (end == std::string::npos)
                    break;
                start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
                if (start >= text.size())
                    break;
            }
        }
        reply.sendJSON("{}");
        return;
    }
}

gboolean WebKitFlashView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    try {
        auto* self = static_cast<WebKitFlashView*>(data);
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
            // The page stays the host page; web pages open through the
            // shell's "goWeb" command only.
            if (uri && std::string_view(uri).starts_with(kHostPageURL)) {
                webkit_policy_decision_use(decision);
            } else {
                self->m_factory.log().log(std::string("Movie view: not opening ") + (uri ? uri : "(no address)"));
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
        }
    } catch (...) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
}

GtkWidget* WebKitFlashView::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr;
}

gboolean WebKitFlashView::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    // No browser menu (reload, back, inspect) over the movie.
    return TRUE;
}

void WebKitFlashView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    try {
        auto* self = static_cast<WebKitFlashView*>(data);
        self->m_pageReady = false;
        if (self->m_restarts >= kMaximumRestarts) {
            self->m_factory.log().log("Movie view: the player stopped again; the movie view stays black");
            return;
        }
        ++self->m_restarts;
        self->m_factory.log().log(std::string("Movie view: the player stopped (") + (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") + "); starting it again");
        self->startPage();
    } catch (...) {
    }
}

void WebKitFlashView::onMap(GtkWidget* widget, gpointer)
{
    // Keys go to the movie.
    gtk_widget_grab_focus(widget);
}

WebKitFlashViewFactory::WebKitFlashViewFactory(const GtkFlashPreferences& preferences, const platform::Bundle& bundle, platform::Log& log)
    : m_preferences(preferences)
    , m_bundle(bundle)
    , m_log(log)
{
}

WebKitFlashViewFactory::~WebKitFlashViewFactory()
{
    if (m_context)
        g_object_unref(m_context);
}

WebKitWebContext* WebKitFlashViewFactory::context()
{
    if (m_context)
        return m_context;
    m_context = webkit_web_context_new();
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(m_context, std::string(kScheme).c_str(), onSchemeRequest, this, nullptr);

    std::vector<std::string> locales;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
        locales.emplace_back(*name);
    std::string tag = languageTagForLocales(locales);
    const gchar* languages[] = { tag.c_str(), nullptr };
    webkit_web_context_set_preferred_languages(m_context, languages);
    return m_context;
}

std::unique_ptr<platform::FlashView> WebKitFlashViewFactory::initWithFrame(const base::Rect& frame)
{
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "settings", settings, nullptr));
    g_object_unref(settings);
    WebKitWebView* webView = WEBKIT_WEB_VIEW(widget);

    std::string hostFolder = m_bundle.bundlePath() + "/Contents/Frameworks/MovieHost";
    auto view = std::make_unique<WebKitFlashView>(*this, webView, frame, m_preferences.flashPluginPath(), hostFolder);
    return view;
}

void WebKitFlashViewFactory::forget(WebKitFlashView* view)
{
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        if (it->second == view) {
            m_views.erase(it);
            return;
        }
    }
}

void WebKitFlashViewFactory::onSchemeRequest(WebKitURISchemeRequest* request, gpointer data)
{
    try {
        auto* self = static_cast<WebKitFlashViewFactory*>(data);
        WebKitWebView* webView = webkit_uri_scheme_request_get_web_view(request);
        auto found = self->m_views.find(webView);
        if (found == self->m_views.end()) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No movie view");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        found->second->handleSchemeRequest(request);
    } catch (...) {
    }
}

} // namespace gtk
