/*
 * Turns a status, a type and a body into the single response to a scheme request. sendText() wraps
 * its text in bytes, sendBytes() wraps those in a stream, and send() builds the headers and
 * finishes the request. Once send() has raised m_answered, later sends do nothing, so extra
 * headers have to be added before the first one.
 */
#include "gtk/webkit/WebKitSchemeReply.h"

namespace gtk {

WebKitSchemeReply::WebKitSchemeReply(WebKitURISchemeRequest* request)
    : m_request(retain(request))
{
}

WebKitSchemeReply::~WebKitSchemeReply()
{
    if (m_answered)
        return;
    // An exception leaving the destructor would end the program.
    try {
        notFound();
    } catch (...) {
        // Out of memory while answering; WebKit then fails the request when
        // its last reference goes.
    }
}

void WebKitSchemeReply::send(int status, const std::string& contentType, GRef<GInputStream> body, gint64 length)
{
    if (m_answered)
        return;
    // Raised before the work, so that an exception below does not lead the destructor to answer
    // again.
    m_answered = true;
    GRef<WebKitURISchemeResponse> response = adopt(webkit_uri_scheme_response_new(body.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
    // fetch() reads the type from the headers, not from the response's
    // content type alone.
    GRef<SoupMessageHeaders> headers = adopt(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_replace(headers.get(), "Content-Type", contentType.c_str());
    if (length >= 0)
        soup_message_headers_replace(headers.get(), "Content-Length", std::to_string(length).c_str());
    soup_message_headers_replace(headers.get(), "Cache-Control", "no-store");
    // These come last, so an added header replaces one of the same name set above.
    for (const auto& [name, value] : m_headers)
        soup_message_headers_replace(headers.get(), name.c_str(), value.c_str());
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(m_request.get(), response.get());
}

void WebKitSchemeReply::sendBytes(int status, const std::string& contentType, GBytes* bytes)
{
    gsize size = g_bytes_get_size(bytes);
    send(status, contentType, adopt(g_memory_input_stream_new_from_bytes(bytes)), gint64(size));
}

void WebKitSchemeReply::sendText(int status, const std::string& contentType, std::string_view text)
{
    // g_bytes_new copies the text, as the stream may be read after the caller's string is gone.
    GRef<GBytes> bytes = adopt(g_bytes_new(text.data(), text.size()));
    sendBytes(status, contentType, bytes.get());
}

} // namespace gtk
