#include "gtk/webkit/WebKitFlashStream.h"

namespace gtk {

WebKitFlashStream::WebKitFlashStream(base::URL url)
    : m_url(std::move(url))
    , m_body(G_MEMORY_INPUT_STREAM(g_memory_input_stream_new()))
{
}

WebKitFlashStream::~WebKitFlashStream()
{
    g_object_unref(m_body);
}

void WebKitFlashStream::startStreamWithResponse(const base::URLResponse& response)
{
    if (m_state != State::Waiting)
        return;
    m_state = State::Started;
    m_expectedLength = response.expectedContentLength;
}

void WebKitFlashStream::receivedData(std::span<const std::uint8_t> bytes)
{
    if (m_state != State::Started || bytes.empty())
        return;
    GBytes* piece = g_bytes_new(bytes.data(), bytes.size());
    g_memory_input_stream_add_bytes(m_body, piece);
    g_bytes_unref(piece);
    m_receivedLength += gint64(bytes.size());
}

void WebKitFlashStream::finishedLoadingWithData(std::span<const std::uint8_t> data)
{
    if (m_state != State::Started)
        return;
    receivedData(data);
    m_state = State::Finished;
}

GInputStream* WebKitFlashStream::takeBody()
{
    return G_INPUT_STREAM(g_object_ref(m_body));
}

} // namespace gtk
