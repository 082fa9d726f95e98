/*
 * Records a stream's calls so that a test can examine them afterwards. Each delivery call checks
 * the state left by earlier calls and notes a violation if the order is wrong. It then records
 * itself regardless, so events and violations can be checked separately.
 */
#pragma once

// A stream that records the answer it is given, and any call that breaks the
// stream's order (data before the response, anything after the end, a
// second response or end).

#include "platform/FlashView.h"

#include <optional>
#include <string>
#include <vector>

namespace fakes {

class FakeStream final : public platform::FlashStream {
public:
    explicit FakeStream(base::URL url)
        : m_url(std::move(url))
    {
    }

    base::URL requestURL() const override { return m_url; }

    void startStreamWithResponse(const base::URLResponse& response) override
    {
        // Tested before m_response is set, or the first response would count as a second one. A
        // later response replaces the stored one.
        if (m_response || m_finished)
            m_violations.push_back("response after " + std::string(m_finished ? "the end" : "a response"));
        m_response = response;
        m_events.push_back("response");
    }

    void receivedData(std::span<const std::uint8_t> bytes) override
    {
        // Once finished, the message names the end even if no response ever came.
        if (!m_response || m_finished)
            m_violations.push_back(m_finished ? "data after the end" : "data before the response");
        // Copied because a span doesn't own its bytes. An empty span still adds a piece of size 0.
        m_pieces.emplace_back(bytes.begin(), bytes.end());
        m_events.push_back("data");
    }

    void finishedLoadingWithData(std::span<const std::uint8_t> data) override
    {
        if (!m_response || m_finished)
            m_violations.push_back(m_finished ? "a second end" : "end before the response");
        // These bytes are reported but not stored, so body() lacks them.
        if (!data.empty())
            m_violations.push_back("end with data");
        m_finished = true;
        m_events.push_back("finished");
    }

    // Whether any call at all arrived after requestURL.
    bool touched() const { return !m_events.empty(); }
    const std::optional<base::URLResponse>& response() const { return m_response; }
    const std::vector<std::vector<std::uint8_t>>& pieces() const { return m_pieces; }
    bool finished() const { return m_finished; }
    const std::vector<std::string>& events() const { return m_events; }
    const std::vector<std::string>& violations() const { return m_violations; }

    std::vector<std::size_t> pieceSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const auto& piece : m_pieces)
            sizes.push_back(piece.size());
        return sizes;
    }

    // Joins the pieces in arrival order: pieces of 3 and 2 bytes give 5 bytes here, but {3, 2}
    // from pieceSizes().
    std::vector<std::uint8_t> body() const
    {
        std::vector<std::uint8_t> all;
        for (const auto& piece : m_pieces)
            all.insert(all.end(), piece.begin(), piece.end());
        return all;
    }

private:
    base::URL m_url;
    std::optional<base::URLResponse> m_response;
    std::vector<std::vector<std::uint8_t>> m_pieces;
    std::vector<std::string> m_events;
    std::vector<std::string> m_violations;
    bool m_finished = false;
};

} // namespace fakes
