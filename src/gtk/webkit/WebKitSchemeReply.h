#pragma once

// The answer to one request on the movie host's scheme. Whatever path a
// request takes, it is answered exactly once: a reply that nothing filled
// answers "not found" when it goes away, so that the page sees the request
// fail and goes on.

#include "gtk/support/GRef.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gtk {

class WebKitSchemeReply {
public:
    explicit WebKitSchemeReply(WebKitURISchemeRequest* request);
    ~WebKitSchemeReply();

    WebKitSchemeReply(const WebKitSchemeReply&) = delete;
    WebKitSchemeReply& operator=(const WebKitSchemeReply&) = delete;

    // A header that the response will carry besides its type, length and
    // "Cache-Control: no-store".
    void addHeader(std::string name, std::string value) { m_headers.emplace_back(std::move(name), std::move(value)); }

    // The response: `body` with that status and content type, `length`
    // bytes long (-1: not known). Nothing happens once the request has its
    // answer.
    void send(int status, const std::string& contentType, GRef<GInputStream> body, gint64 length);
    void sendBytes(int status, const std::string& contentType, GBytes* bytes);
    void sendText(int status, const std::string& contentType, std::string_view text);
    void sendJSON(std::string_view json) { sendText(200, "application/json", json); }
    void notFound() { sendText(404, "text/plain", "Not found"); }

private:
    GRef<WebKitURISchemeRequest> m_request;
    bool m_answered = false;
    std::vector<std::pair<std::string, std::string>> m_headers;
};

} // namespace gtk
