// The real-time clock read as a civil time: the date it keeps from one read to the next
// follows every change of day, forwards, backwards and before 1970.
#include <gtest/gtest.h>

#include "core/clock.h"

namespace {

bool Same(const sim::CivilTime &a, const sim::CivilTime &b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond &&
           a.dayOfWeek == b.dayOfWeek;
}

TEST(SimClock, ReadsAgreeWithTheConversionAcrossDays) {
    sim::Clock clock;
    const int64_t day = 86400LL * 1000000;
    const struct {
        int64_t setUs; // -1: advance instead
        uint64_t advanceUs;
    } steps[] = {
        {sim::Clock::ToUs({2026, 12, 31, 23, 59, 59, 999, 0}), 0},
        {-1, 1000},                                           // into the new year
        {-1, 5 * day + 123456},                               // days later
        {sim::Clock::ToUs({2024, 2, 28, 12, 0, 0, 0, 0}), 0}, // set back, a leap year
        {-1, day},
        {-1, day},
        {-day - 1, 0}, // before 1970
        {-1, 1},
        {-1, day},
    };
    for (const auto &s : steps) {
        if (s.setUs != -1)
            clock.setRtcUs(s.setUs);
        else
            clock.advance(s.advanceUs);
        SCOPED_TRACE(clock.rtcUs());
        EXPECT_TRUE(Same(clock.rtc(), sim::Clock::FromUs(clock.rtcUs())));
        EXPECT_TRUE(Same(clock.rtc(), sim::Clock::FromUs(clock.rtcUs()))); // read again
    }
}

} // namespace
