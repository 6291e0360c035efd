// Timeout timers, including waits that run across midnight.
#include "shell/timer.h"
#include "support/sim_fixture.h"

namespace {

class Timer : public dgtest::SimTest {
  protected:
    void At(const char *hms) { Set("clock.time", hms); }
};

TEST_F(Timer, ElapsedSeconds) {
    const struct {
        const char *start, *ask;
        int16_t n;
        int expect;
    } cases[] = {
        {"10:00:00", "10:00:05", 6, 0},
        {"10:00:00", "10:00:05", 5, 1},
        {"10:00:00", "10:00:00", 0, 1},
        {"10:59:58", "11:00:03", 5, 1},
        {"10:59:58", "11:00:03", 6, 0},
        {"23:59:50", "00:00:05", 15, 1}, // across midnight: 15 real seconds
        {"23:59:50", "00:00:05", 16, 0}, // ... and not more: waits do not end early
        {"23:59:59", "00:00:00", 2, 0},
        {"00:00:00", "23:59:59", 32767, 1},
        {"12:00:00", "12:00:01", -5, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " -> " + c.ask);
        At(c.start);
        DgTime t;
        DgTimerStart(&t);
        At(c.ask);
        EXPECT_EQ(DgTimerElapsed(&t, c.n), c.expect);
    }
}

TEST_F(Timer, StartCopiesTheTimeOfDay) {
    At("07:08:09");
    DgTime t;
    DgTimerStart(&t);
    EXPECT_EQ(t.wHour, 7);
    EXPECT_EQ(t.wMinute, 8);
    EXPECT_EQ(t.wSecond, 9);
}

TEST_F(Timer, BusyWaitOnTheClockEnds) {
    // Reading the clock spends virtual time, so a wait that only polls the timer ends.
    DgTime t;
    DgTimerStart(&t);
    long polls = 0;
    while (!DgTimerElapsed(&t, 3))
        ++polls;
    EXPECT_GT(polls, 1000);
    EXPECT_LT(dev.clock.uptimeUs(), 5000000u);
}

} // namespace
