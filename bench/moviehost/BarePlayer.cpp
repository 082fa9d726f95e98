// The yardstick for the movie host's start-up: a bare WebKitGTK window that
// plays one movie with Ruffle and nothing else (no host page, no host movie,
// no bridge, no shell). It prints "trace: <text>" on standard output for
// each trace() of the movie, as the application logs it.
//
// Usage: moviehost-bare-player PLAYER_FOLDER MOVIE.swf [FIRST_SCRIPT.js]
// What the movie loads by a relative address comes from the movie's folder.
// BARE_PLAYER_RENDERER=canvas (or webgl, wgpu-webgl, ...) asks the player
// for that renderer; BARE_PLAYER_AUTOPLAY=allow lets its sound start without
// a click.
// With a third argument, the page runs that script before the player's (the
// start-up benchmark's timeline: it prints the line it sends through the
// "timeline" message handler as it is).
// For benchmarks only; it is not part of the application.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string playerFolder;
std::string moviePath;
std::string movieFolder;
std::string firstScriptPath;
std::string page;

constexpr const char* kPageHead = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<style>html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #000; }
ruffle-player { display: block; width: 100%; height: 100%; }</style>
)HTML";

constexpr const char* kPageRest = R"HTML(<script src="/player/ruffle.js"></script></head>
<body><script>
const player = window.RufflePlayer.newest().createPlayer();
player.id = "player";
document.body.appendChild(player);
player.ruffle().load({ url: "/movie.swf", autoplay: "on", splashScreen: false, unmuteOverlay: "hidden", letterbox: "on", @RENDERER@ })
    .then(() => { player.ruffle().traceObserver = (message) => window.webkit.messageHandlers.bare.postMessage(String(message)); });
</script></body></html>)HTML";

const char* contentType(const std::string& path)
{
    auto endsWith = [&](const char* end) { return path.size() >= std::strlen(end) && path.compare(path.size() - std::strlen(end), std::string::npos, end) == 0; };
    if (endsWith(".js"))
        return "text/javascript";
    if (endsWith(".wasm"))
        return "application/wasm";
    if (endsWith(".swf"))
        return "application/x-shockwave-flash";
    return "text/html";
}

void respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, const char* type)
{
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void onRequest(WebKitURISchemeRequest* request, gpointer)
{
    std::string path = webkit_uri_scheme_request_get_path(request);
    std::string file;
    if (path == "/page.html") {
        respond(request, g_memory_input_stream_new_from_data(page.data(), gssize(page.size()), nullptr), gint64(page.size()), "text/html");
        return;
    }
    if (path == "/first.js" && !firstScriptPath.empty())
        file = firstScriptPath;
    else if (path == "/movie.swf")
        file = moviePath;
    else if (path.rfind("/player/", 0) == 0 && path.find("..") == std::string::npos)
        file = playerFolder + "/" + path.substr(8);
    else if (path.size() > 1 && path.find("..") == std::string::npos)
        // What the movie loads by a relative address: a file beside it, as
        // from a web server's folder (a course's lesson movies).
        file = movieFolder + path;
    gchar* contents = nullptr;
    gsize length = 0;
    if (file.empty() || !g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    respond(request, g_memory_input_stream_new_from_data(contents, gssize(length), g_free), gint64(length), contentType(file));
}

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("trace: %s\n", text);
    std::fflush(stdout);
    g_free(text);
}

void onTimeline(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("%s\n", text);
    std::fflush(stdout);
    g_free(text);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s PLAYER_FOLDER MOVIE.swf [FIRST_SCRIPT.js]\n", argv[0]);
        return 2;
    }
    playerFolder = argv[1];
    moviePath = argv[2];
    movieFolder = std::filesystem::path(moviePath).parent_path().string();
    if (movieFolder.empty())
        movieFolder = ".";
    if (argc == 4)
        firstScriptPath = argv[3];
    page = std::string(kPageHead) + (firstScriptPath.empty() ? "" : "<script src=\"/first.js\"></script>\n") + kPageRest;
    // BARE_PLAYER_RENDERER names the player's renderer (webgl, canvas, ...)
    // where a benchmark compares with a view that chose one; by default the
    // player chooses.
    const char* renderer = std::getenv("BARE_PLAYER_RENDERER");
    std::string rendererOption;
    if (renderer && *renderer && std::strspn(renderer, "abcdefghijklmnopqrstuvwxyz-") == std::strlen(renderer))
        rendererOption = std::string("preferredRenderer: \"") + renderer + "\"";
    page.replace(page.find("@RENDERER@"), std::strlen("@RENDERER@"), rendererOption);
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bare", onRequest, nullptr, nullptr);
    const gchar* languages[] = { "en-US", nullptr };
    webkit_web_context_set_preferred_languages(context, languages);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::bare", G_CALLBACK(onMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "bare");
    if (!firstScriptPath.empty()) {
        g_signal_connect(content, "script-message-received::timeline", G_CALLBACK(onTimeline), nullptr);
        webkit_user_content_manager_register_script_message_handler(content, "timeline");
    }

    // BARE_PLAYER_AUTOPLAY=allow lets the page's sound start without a
    // click (WebKit's website policy), as the application's view does;
    // by default WebKit's own policy holds it back until a click.
    const char* autoplay = std::getenv("BARE_PLAYER_AUTOPLAY");
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay",
        autoplay && std::strcmp(autoplay, "allow") == 0 ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
        "website-policies", policies, nullptr));
    g_object_unref(policies);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkRectangle area {};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
    gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://bench/page.html");
    gtk_main();
    return 0;
}
