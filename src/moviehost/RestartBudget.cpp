#include "moviehost/RestartBudget.h"

namespace moviehost {

bool RestartBudget::takeRestart(Clock::time_point now)
{
    // Once refused, nothing runs that could make a quiet period.
    if (m_refused)
        return false;
    if (now - m_lastStart >= m_quietPeriod)
        m_restarts = 0;
    if (m_restarts >= m_limit) {
        m_refused = true;
        return false;
    }
    ++m_restarts;
    return true;
}

} // namespace moviehost
