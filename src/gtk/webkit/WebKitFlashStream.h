#pragma once

// The stream through which the delegate answers one resource request of a
// movie. The movie view turns a complete answer (response, pieces, end)
// into the scheme request's response, and anything less into a failed
// request.
//
// The delegate sends the whole answer before its call returns, and WebKit
// reads a response only after that, so the pieces must be kept somewhere
// meanwhile. Small answers stay in memory. Once an answer grows past
// kMemoryLimit, it goes to an unlinked temporary file instead, piece by
// piece as it comes (an archive entry is deciphered in chunks of 512 KiB),
// and the response reads that file: serving an entry of any size costs a
// few chunks of memory here, not the entry. The file vanishes with the
// last reference to the response's stream.

#include "gtk/support/GRef.h"
#include "platform/FlashView.h"

#include <gio/gio.h>

#include <cstddef>
#include <string>

namespace gtk {

class WebKitFlashStream final : public platform::FlashStream {
public:
    // Answers up to this size are kept in memory: two archive chunks.
    static constexpr std::size_t kMemoryLimit = 2 * 524288;

    // `spillFolder`: where the temporary file of a large answer goes; empty
    // for GLib's temporary folder ($TMPDIR, else /tmp).
    explicit WebKitFlashStream(base::URL url, std::string spillFolder = {});
    ~WebKitFlashStream() override;

    WebKitFlashStream(const WebKitFlashStream&) = delete;
    WebKitFlashStream& operator=(const WebKitFlashStream&) = delete;

    base::URL requestURL() const override { return m_url; }
    // Calls out of order (data before the response, anything after the
    // end, a second response) are ignored.
    void startStreamWithResponse(const base::URLResponse& response) override;
    void receivedData(std::span<const std::uint8_t> bytes) override;
    void finishedLoadingWithData(std::span<const std::uint8_t> data = {}) override;

    // Whether the answer was opened and closed, with every piece kept. A
    // piece that could not be kept (no room for the temporary file) makes
    // the answer incomplete.
    bool isComplete() const { return m_state == State::Finished && !m_failed; }
    // The length the response announced; -1 when none.
    long expectedContentLength() const { return m_expectedLength; }
    // The number of bytes delivered.
    gint64 receivedLength() const { return m_receivedLength; }
    // Whether the answer went to a temporary file.
    bool spilled() const { return m_spilled; }
    // The delivered bytes, in order, as a stream (once); null when the
    // temporary file cannot be read back.
    GRef<GInputStream> takeBody();

private:
    enum class State { Waiting, Started, Finished };

    bool spill();
    bool writeToFile(std::span<const std::uint8_t> bytes);

    base::URL m_url;
    std::string m_spillFolder;
    State m_state = State::Waiting;
    bool m_failed = false;
    long m_expectedLength = -1;
    gint64 m_receivedLength = 0;
    GRef<GMemoryInputStream> m_body;
    // The temporary file, once the answer outgrew memory, until takeBody.
    int m_file = -1;
    bool m_spilled = false;
};

} // namespace gtk
