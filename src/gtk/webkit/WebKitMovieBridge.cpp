/*
 * Carries traffic between the page that hosts the movie and the shell. Messages from the page
 * enter at handleMessage(), which reads the body, picks a handler by operation and fills the
 * reply; setMovie() and setVariable() reach a ready page by script. Two members steer this:
 * m_pageReady tells whether a script may run now, and m_callAssignments, non-null while a delegate
 * call runs, diverts variables into that call's answer.
 */
#include "gtk/webkit/WebKitMovieBridge.h"

#include <cstring>
#include <utility>

namespace gtk {

using namespace moviehost;

WebKitMovieBridge::WebKitMovieBridge(platform::FlashView& view, WebKitWebView* webView, platform::Log& log)
    : m_view(view)
    , m_webView(webView)
    , m_log(log)
{
}

void WebKitMovieBridge::setMovie(MovieOptions movie)
{
    m_movie = std::move(movie);
    // Goes through movieOptions() so that the chosen renderer and the switches are laid over the
    // movie; the optional cannot be empty here, since m_movie was just set.
    if (m_pageReady)
        runScript(loadMovieScript(*movieOptions()));
    // Otherwise the page's ready message picks it up.
}

void WebKitMovieBridge::setRenderer(std::string renderer)
{
    m_renderer = std::move(renderer);
}

std::optional<MovieOptions> WebKitMovieBridge::movieOptions() const
{
    if (!m_movie)
        return std::nullopt;
    // A copy, so that m_movie keeps its own renderer and the overrides are taken afresh each time.
    MovieOptions options = *m_movie;
    if (m_renderer)
        options.renderer = *m_renderer;
    options.security = m_security;
    options.sendRightClick = m_sendRightClick;
    return options;
}

void WebKitMovieBridge::setVariable(const std::string& name, const std::string& value)
{
    // Tested before m_pageReady: a variable set during a delegate call belongs in that call's
    // answer, whatever the page's state.
    if (m_callAssignments) {
        m_callAssignments->push_back({ name, value });
        return;
    }
    if (!m_pageReady) {
        m_pendingAssignments.push_back({ name, value });
        return;
    }
    runScript(setVariableScript({ name, value }));
}

void WebKitMovieBridge::runScript(const std::string& script)
{
    // The size is passed, so the script needs no terminator; without a callback, its result and
    // errors go unreported.
    webkit_web_view_evaluate_javascript(m_webView, script.data(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebKitMovieBridge::handleMessage(WebKitURISchemeRequest* request, std::string_view operation, WebKitSchemeReply& reply)
{
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::strcmp(method, "POST") != 0)
        return;
    std::optional<std::string> body = readBody(request, reply);
    if (!body)
        return;

    if (operation == "ready") {
        m_pageReady = true;
        reply.sendJSON(encodeReadyReply(movieOptions(), m_pendingAssignments));
        // Cleared only once encoded; a second ready message gets the movie again but not these
        // assignments.
        m_pendingAssignments.clear();
    } else if (operation == "call") {
        handleFunctionCall(*body, reply);
    } else if (operation == "fscommand") {
        handleFSCommand(*body, reply);
    } else if (operation == "trace") {
        handleLogLines(*body, "trace: ", reply);
    } else if (operation == "log") {
        handleLogLines(*body, "Movie view: ", reply);
    } else if (operation == "failed") {
        // Lowered before the handler runs, so that a movie or variable it sets waits for the next
        // ready message instead of being run as script.
        m_pageReady = false;
        reply.sendJSON("{}");
        if (m_playerFailed)
            m_playerFailed();
    }
}

std::optional<std::string> WebKitMovieBridge::readBody(WebKitURISchemeRequest* request, WebKitSchemeReply& reply)
{
    std::string body;
    GRef<GInputStream> stream = adopt(webkit_uri_scheme_request_get_http_body(request));
    // A POST without a body counts as an empty message, not as a refused one.
    if (!stream)
        return body;
    char buffer[64 * 1024];
    while (true) {
        gssize count = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
        if (count <= 0)
            return body;
        // Checked before appending, so the body never grows past the limit; a message of exactly
        // kMaximumMessageBytes still passes.
        if (body.size() + std::size_t(count) > kMaximumMessageBytes) {
            m_log.log("Movie view: a message from the page was larger than " + std::to_string(kMaximumMessageBytes) + " bytes and was dropped");
            reply.sendText(413, "text/plain", "Too large");
            return std::nullopt;
        }
        body.append(buffer, std::size_t(count));
    }
}

template<typename Call>
std::vector<Assignment> WebKitMovieBridge::assignmentsMadeDuring(Call&& call)
{
    std::vector<Assignment> assignments;
    if (!m_delegate)
        return assignments;
    // The outer pointer is kept in case one delegate call leads to another: the inner call
    // collects its own assignments, then the outer list takes over again.
    std::vector<Assignment>* outer = std::exchange(m_callAssignments, &assignments);
    try {
        call(*m_delegate);
    } catch (...) {
        // Without this, m_callAssignments would go on pointing at a local vector that the
        // exception destroys.
        m_callAssignments = outer;
        throw;
    }
    m_callAssignments = outer;
    return assignments;
}

void WebKitMovieBridge::handleFunctionCall(std::string_view body, WebKitSchemeReply& reply)
{
    std::optional<FunctionCallMessage> call = decodeFunctionCall(body);
    if (!call) {
        reply.sendText(400, "text/plain", "Bad message");
        return;
    }
    // Stays empty when there is no delegate; the page still gets an answer.
    std::string result;
    std::vector<Assignment> assignments = assignmentsMadeDuring([&](platform::FlashViewDelegate& delegate) {
        result = delegate.flashViewCallFunctionWithArguments(m_view, call->name, call->arguments);
    });
    reply.sendJSON(encodeFunctionReply(result, assignments));
}

void WebKitMovieBridge::handleFSCommand(std::string_view body, WebKitSchemeReply& reply)
{
    std::optional<FSCommandMessage> command = decodeFSCommand(body);
    if (!command) {
        reply.sendText(400, "text/plain", "Bad message");
        return;
    }
    std::vector<Assignment> assignments = assignmentsMadeDuring([&](platform::FlashViewDelegate& delegate) {
        delegate.flashViewInvokeFSCommandWithArguments(m_view, command->command, command->arguments);
    });
    reply.sendJSON(encodeCommandReply(assignments));
}

void WebKitMovieBridge::handleLogLines(std::string_view body, std::string_view prefix, WebKitSchemeReply& reply)
{
    std::optional<std::vector<std::string>> texts = decodeLogLines(body);
    if (!texts) {
        reply.sendText(400, "text/plain", "Bad message");
        return;
    }
    // One log line for each line of a text.
    for (const std::string& text : *texts) {
        for (const std::string& line : linesOfText(text))
            m_log.log(std::string(prefix) + line);
    }
    reply.sendJSON("{}");
}

} // namespace gtk
