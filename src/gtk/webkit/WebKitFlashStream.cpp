#include "gtk/webkit/WebKitFlashStream.h"

namespace gtk {

WebKitFlashStream::WebKitFlashStream(base::URL url)
    : m_url(std::move(url))
    , m_body(adopt(G_MEMORY_INPUT_STREAM(g_memory_input_stream_new())))
{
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
    GRef<GBytes> piece = adopt(g_bytes_new(bytes.data(), bytes.size()));
    g_memory_input_stream_add_bytes(m_body.get(), piece.get());
    m_receivedLength += gint64(bytes.size());
}

void WebKitFlashStream::finishedLoadingWithData(std::span<const std::uint8_t> data)
{
    if (m_state != State::Started)
        return;
    receivedData(data);
    m_state = State::Finished;
}

GRef<GInputStream> WebKitFlashStream::takeBody()
{
    return retain(G_INPUT_STREAM(m_body.get()));
}

} // namespace gtk
