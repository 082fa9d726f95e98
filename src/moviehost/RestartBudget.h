#pragma once

// How often something that fails now and then is started again: at most
// `limit` times in a row. A run of `quietPeriod` from its last start without
// a failure starts the count again, so that a long session survives a
// failure now and then while one that fails at once stops after `limit`.

#include <chrono>

namespace moviehost {

class RestartBudget {
public:
    using Clock = std::chrono::steady_clock;

    RestartBudget(int limit, Clock::duration quietPeriod)
        : m_limit(limit)
        , m_quietPeriod(quietPeriod)
    {
    }

    // It (re)starts at `now`.
    void started(Clock::time_point now) { m_lastStart = now; }

    // It failed at `now`: whether it may start again. A yes counts as one
    // restart; after a no, the answer stays no.
    bool takeRestart(Clock::time_point now);

    int restartsInARow() const { return m_restarts; }

private:
    int m_limit;
    Clock::duration m_quietPeriod;
    Clock::time_point m_lastStart {};
    int m_restarts = 0;
    bool m_refused = false;
};

} // namespace moviehost
