#pragma once

// The stream through which the delegate answers one resource request of a
// movie. It gathers the answer in memory; the movie view turns a complete
// answer (response, pieces, end) into the scheme request's response, and
// anything less into a failed request.

#include "gtk/support/GRef.h"
#include "platform/FlashView.h"

#include <gio/gio.h>

namespace gtk {

class WebKitFlashStream final : public platform::FlashStream {
public:
    explicit WebKitFlashStream(base::URL url);

    WebKitFlashStream(const WebKitFlashStream&) = delete;
    WebKitFlashStream& operator=(const WebKitFlashStream&) = delete;

    base::URL requestURL() const override { return m_url; }
    // Calls out of order (data before the response, anything after the
    // end, a second response) are ignored.
    void startStreamWithResponse(const base::URLResponse& response) override;
    void receivedData(std::span<const std::uint8_t> bytes) override;
    void finishedLoadingWithData(std::span<const std::uint8_t> data = {}) override;

    // Whether the answer was opened and closed.
    bool isComplete() const { return m_state == State::Finished; }
    // The length the response announced; -1 when none.
    long expectedContentLength() const { return m_expectedLength; }
    // The number of bytes delivered.
    gint64 receivedLength() const { return m_receivedLength; }
    // The delivered bytes, in order, as a stream.
    GRef<GInputStream> takeBody();

private:
    enum class State { Waiting, Started, Finished };

    base::URL m_url;
    State m_state = State::Waiting;
    long m_expectedLength = -1;
    gint64 m_receivedLength = 0;
    GRef<GMemoryInputStream> m_body;
};

} // namespace gtk
