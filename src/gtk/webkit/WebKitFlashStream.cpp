/*
 * Collects the pieces of one answer and hands them back as a single input stream. The state moves
 * from Waiting to Started to Finished, and data counts only while Started. Pieces gather in a
 * memory stream until the next one would pass the limit; then spill() moves them to a file, which
 * takes all later pieces. A failure to keep a piece is permanent, so isComplete() should be
 * checked before takeBody() is used.
 */
#include "gtk/webkit/WebKitFlashStream.h"

#include <gio/gunixinputstream.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace gtk {

namespace {

// An unlinked file for reading and writing in `folder`, or -1.
int openUnlinkedFile(const std::string& folder)
{
#ifdef O_TMPFILE
    int file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0)
        return file;
#endif
    // File systems without O_TMPFILE: a named file, unlinked at once.
    std::string name = folder + "/brindlewick-stream-XXXXXX";
    file = mkostemp(name.data(), O_CLOEXEC);
    if (file >= 0)
        unlink(name.c_str());
    return file;
}

} // namespace

WebKitFlashStream::WebKitFlashStream(base::URL url, std::string spillFolder)
    : m_url(std::move(url))
    , m_spillFolder(spillFolder.empty() ? std::string(g_get_tmp_dir()) : std::move(spillFolder))
    , m_body(adopt(G_MEMORY_INPUT_STREAM(g_memory_input_stream_new())))
{
}

WebKitFlashStream::~WebKitFlashStream()
{
    if (m_file >= 0)
        close(m_file);
}

void WebKitFlashStream::startStreamWithResponse(const base::URLResponse& response)
{
    if (m_state != State::Waiting)
        return;
    m_state = State::Started;
    m_expectedLength = response.expectedContentLength;
}

bool WebKitFlashStream::writeToFile(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t written = write(m_file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(std::size_t(written));
    }
    return true;
}

bool WebKitFlashStream::spill()
{
    // From here a valid m_file means later pieces go to the file, even if the copying below fails.
    m_file = openUnlinkedFile(m_spillFolder);
    if (m_file < 0)
        return false;
    m_spilled = true;
    // What is in memory so far goes first.
    GRef<GInputStream> held = retain(G_INPUT_STREAM(m_body.get()));
    // The fresh, empty body drops this object's hold on the old stream, so its memory is freed
    // when held goes away.
    m_body = adopt(G_MEMORY_INPUT_STREAM(g_memory_input_stream_new()));
    std::uint8_t buffer[65536];
    for (;;) {
        gssize count = g_input_stream_read(held.get(), buffer, sizeof buffer, nullptr, nullptr);
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        if (!writeToFile(std::span(buffer, std::size_t(count))))
            return false;
    }
}

void WebKitFlashStream::receivedData(std::span<const std::uint8_t> bytes)
{
    if (m_state != State::Started || bytes.empty() || m_failed)
        return;
    // With 1,000,000 bytes held, a piece of 100,000 would pass 1,048,576, so the held bytes are
    // spilled first and the piece follows them; a total of exactly the limit stays in memory.
    if (m_file < 0 && std::size_t(m_receivedLength) + bytes.size() > kMemoryLimit && !spill())
        m_failed = true;
    if (m_file >= 0) {
        if (!m_failed && !writeToFile(bytes))
            m_failed = true;
    } else if (!m_failed) {
        GRef<GBytes> piece = adopt(g_bytes_new(bytes.data(), bytes.size()));
        g_memory_input_stream_add_bytes(m_body.get(), piece.get());
    }
    m_receivedLength += gint64(bytes.size());
}

void WebKitFlashStream::finishedLoadingWithData(std::span<const std::uint8_t> data)
{
    if (m_state != State::Started)
        return;
    // The last piece must be taken before the state changes, since receivedData() ignores data
    // once Finished.
    receivedData(data);
    m_state = State::Finished;
}

GRef<GInputStream> WebKitFlashStream::takeBody()
{
    if (m_file < 0)
        return retain(G_INPUT_STREAM(m_body.get()));
    // Writing left the file offset at the end, so it is rewound for the reader.
    if (lseek(m_file, 0, SEEK_SET) != 0)
        return {};
    // The stream owns the file from here.
    int file = m_file;
    // Clearing m_file keeps the destructor from closing a descriptor that the stream now closes.
    m_file = -1;
    return adopt(g_unix_input_stream_new(file, TRUE));
}

} // namespace gtk
