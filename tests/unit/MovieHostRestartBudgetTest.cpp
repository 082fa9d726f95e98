/*
 * Drives the restart budget with time points moved by hand, so the tests never wait for real time.
 * Each round asks takeRestart first and reports started only after a grant, since the quiet period
 * is measured from the last start.
 */
#include "moviehost/RestartBudget.h"

#include <gtest/gtest.h>

using moviehost::RestartBudget;
using namespace std::chrono_literals;

namespace {

TEST(RestartBudgetTest, FailuresInARowStopAtTheLimit)
{
    RestartBudget budget(3, 60s);
    RestartBudget::Clock::time_point now {};
    budget.started(now);
    for (int i = 0; i < 3; ++i) {
        now += 5s;
        EXPECT_TRUE(budget.takeRestart(now)) << i;
        budget.started(now);
    }
    // Steps of 5s stay under the 60s quiet period, so three grants used up the limit of 3.
    now += 5s;
    EXPECT_FALSE(budget.takeRestart(now));
    EXPECT_FALSE(budget.takeRestart(now + 1h)) << "a refused restart starts nothing, so no quiet period follows";
}

TEST(RestartBudgetTest, AQuietMinuteSinceTheLastStartStartsTheCountAgain)
{
    RestartBudget budget(3, 60s);
    RestartBudget::Clock::time_point now {};
    budget.started(now);
    // Four failures, each after a long run: every one is restarted.
    for (int i = 0; i < 4; ++i) {
        now += 61s;
        EXPECT_TRUE(budget.takeRestart(now)) << i;
        EXPECT_EQ(budget.restartsInARow(), 1);
        budget.started(now);
    }
    // Just under the quiet period does not count as quiet.
    now += 59s;
    EXPECT_TRUE(budget.takeRestart(now));
    EXPECT_EQ(budget.restartsInARow(), 2);
    budget.started(now);
    // Exactly 60s already counts as quiet, so the count falls from 2 to 1.
    now += 60s;
    EXPECT_TRUE(budget.takeRestart(now));
    EXPECT_EQ(budget.restartsInARow(), 1);
}

} // namespace
