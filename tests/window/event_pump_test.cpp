/*
 * Tests the pausing, cancellation and event-pump hooks using a fake sleeper and a counting pump
 * from the test support header, so each test counts sleeps and pumps instead of waiting in real
 * time. CancelScope tests use plain ints as the flags.
 */
#include <gtest/gtest.h>

#include "support/fake_events.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

TEST(PauseWithEvents, SleepsInTenMillisecondSteps) {
    struct Case {
        int ms, sleeps;
    };
    // The expected counts round the pause up to whole 10 ms steps: 25 and 30 give 3 sleeps, 10
    // gives 1, 1 still gives 1, and zero or negative gives none.
    for (const Case c : {Case{25, 3}, Case{30, 3}, Case{10, 1}, Case{1, 1}, Case{0, 0}, Case{-5, 0}}) {
        test::CountingEventPump pump;
        test::FakeSleeper sleeper;
        const int cancel = 0;
        PauseWithEvents(c.ms, cancel);
        EXPECT_EQ(sleeper.sleeps, c.sleeps) << c.ms;
        EXPECT_EQ(sleeper.totalMs, c.sleeps * 10) << c.ms;
        EXPECT_EQ(pump.count, c.sleeps) << c.ms; // one pump after each sleep
    }
}

TEST(PauseWithEvents, CancelFlagEndsThePause) {
    test::CountingEventPump pump;
    test::FakeSleeper sleeper;
    int cancel = 0;
    // The callback raises the flag during the second pump, so a 1000 ms pause, which would take
    // 100 steps, is expected to stop after two sleeps.
    pump.onPump = [&](int n) {
        if (n == 2)
            cancel = 1;
    };
    PauseWithEvents(1000, cancel);
    EXPECT_EQ(sleeper.sleeps, 2);
}

TEST(CancelScope, InnermostFlagCounts) {
    EXPECT_FALSE(CancelRequested());
    int outer = 0, inner = 0;
    {
        CancelScope outerScope(outer);
        EXPECT_FALSE(CancelRequested());
        outer = 1;
        EXPECT_TRUE(CancelRequested());
        {
            // While the inner scope is open, only its flag is consulted, even though outer is
            // still 1.
            CancelScope innerScope(inner);
            EXPECT_FALSE(CancelRequested());
            inner = 1;
            EXPECT_TRUE(CancelRequested());
        }
        outer = 0;
        EXPECT_FALSE(CancelRequested());
    }
    // Once both scopes have ended, no flag is consulted, so setting outer no longer counts.
    outer = 1;
    EXPECT_FALSE(CancelRequested());
}

TEST(EventPump, InstallAndThrottle) {
    {
        // The test relies on the counting pump being the one LetEventsRun reaches while it exists,
        // with one pump per direct call.
        test::CountingEventPump pump;
        LetEventsRun();
        LetEventsRun();
        EXPECT_EQ(pump.count, 2);
        // A burst of cheap calls pumps far less than once per call.
        for (int i = 0; i < 100000; ++i)
            LetEventsRunSometimes();
        EXPECT_LT(pump.count, 1000);
    }
    LetEventsRun(); // back on the no-op pump: nothing to count, nothing breaks
}

} // namespace
} // namespace lilan
