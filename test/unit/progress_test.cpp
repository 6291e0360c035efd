// Progress bar geometry and colours.
#include "shell/progress.h"
#include "support/sim_fixture.h"

namespace {

class Progress : public dgtest::SimTest {};

// On a 320 x 240 screen: S = 320, W = 213, L = 53, R = 266; the bar runs y 200..220.
TEST_F(Progress, FrameFillAndClear) {
    // The last green column is L + W * percent / 100: at 50 that is 53 + 106 = 159. 150 is cut to
    // 100 and ends at 266 too.
    const struct {
        int percent;
        int greenUpTo; // last green column
    } cases[] = {{0, 53}, {50, 159}, {100, 266}, {150, 266}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.percent);
        dev.lcd.clear(0xFFFFFF);
        DgProgressBar(0);
        DgProgressBar(c.percent);
        EXPECT_EQ(dev.lcd.pixel(52, 199), 0u) << "frame";
        EXPECT_EQ(dev.lcd.pixel(267, 221), 0u) << "frame";
        int probe = c.percent > 0 ? c.greenUpTo - 1 : 54;
        EXPECT_EQ(dev.lcd.pixel(probe, 210), c.percent > 0 ? 0x00FF00u : 0xFFFFFFu);
        // A full bar has no white column to its right; 267 is already the frame.
        if (c.greenUpTo < 266) {
            EXPECT_EQ(dev.lcd.pixel(c.greenUpTo + 1, 210), 0xFFFFFFu);
        }
        EXPECT_EQ(dev.lcd.fg, 0u);
    }
}

TEST_F(Progress, GoingBackClearsTheRest) {
    DgProgressBar(0);
    DgProgressBar(90);
    // 90 percent paints up to column 244 and 10 percent only up to 74, so column 200 must turn
    // white again.
    DgProgressBar(10);
    EXPECT_EQ(dev.lcd.pixel(200, 210), 0xFFFFFFu);
}

TEST_F(Progress, SpanFillsOnlyValidRanges) {
    DgProgressBar(0);
    DgProgressSpan(-1, 50, -1);
    DgProgressSpan(101, 120, -1);
    DgProgressSpan(60, 40, -1);
    EXPECT_EQ(dev.lcd.pixel(150, 210), 0xFFFFFFu);
    // 40 percent starts at column 138 and 200 is cut to 100, so 150 and 265 are red while 100
    // stays white.
    DgProgressSpan(40, 200, 0xFF0000);
    EXPECT_EQ(dev.lcd.pixel(150, 210), 0xFF0000u);
    EXPECT_EQ(dev.lcd.pixel(265, 210), 0xFF0000u);
    EXPECT_EQ(dev.lcd.pixel(100, 210), 0xFFFFFFu);
}

} // namespace
