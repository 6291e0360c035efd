// LED indicator test (the state words the device sees, the squares on screen) and the CPU
// calculation test (the double-precision result and its window).
#include "platform/ioctl.h"
#include "session.h"
#include "support/sim_fixture.h"
#include "tests/cpu_calc.h"
#include "tests/led.h"

namespace {

using dgtest::SimTest;

class Led : public SimTest {};

TEST_F(Led, FlipsEachElementOnThenOffInOrder) {
    // Each write is the state with one bit flipped, in the order 4, 2, 1, and then the same round
    // again. From 4: 4^4=0, ^2=2, ^1=3, ^4=7, ^2=5, ^1=4. Two flips per bit cancel out, which is
    // why the run ends in its starting state.
    const struct {
        const char *start, *writes;
    } cases[] = {
        {"0", "4 6 7 3 1 0"}, // from all off
        {"4", "0 2 3 7 5 4"}, // red on: cleared first, set again in the second pass
        {"7", "3 1 0 4 6 7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        // The write log and the clock belong to the device, so a new one per case keeps both
        // expectations free of the case before.
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("led.state", c.start), "");
        EXPECT_EQ(DgLedTest(), 1);
        EXPECT_EQ(*d.registry.get("led.writes"), c.writes);
        EXPECT_EQ(*d.registry.get("led.state"), c.start) << "the LED ends as it began";
        EXPECT_EQ(d.drivers.openHandles(), 0u);
        EXPECT_EQ(hIndicator, nullptr);
        EXPECT_TRUE(d.lcd.showsText("LED Test"));
        // Integer division drops the fraction, so any end time from 7 s up to just under 8 s
        // passes.
        EXPECT_EQ(d.clock.uptimeUs() / 1000000, 7u) << "seven steps of a second";
    }
}

TEST_F(Led, SquaresShowTheColourOfEachElementWhileItIsOnAndKeepTheDrawingColour) {
    dev.lcd.fg = 0x123456;
    std::optional<int> result;
    sim::Session s(dev);
    s.start([&] { result = DgLedTest(); });
    // Takes an absolute device time and turns it into the duration that runUntil wants. The
    // condition is never true, so the session runs for the whole span.
    auto runTo = [&](double seconds) {
        s.runUntil([] { return false; }, seconds - static_cast<double>(dev.clock.uptimeUs()) / 1e6);
    };
    // Sampling at half seconds keeps clear of the changes at the step boundaries. A square is
    // white while its element is off: red is lit by 1.5 s and white again by 4.5 s.
    const struct {
        double at;
        uint32_t red, green, blue; // centre pixels of the three squares
    } cases[] = {
        {1.5, 0xFF0000, 0xFFFFFF, 0xFFFFFF}, {2.5, 0xFF0000, 0x00FF00, 0xFFFFFF},
        {3.5, 0xFF0000, 0x00FF00, 0x0000FF}, {4.5, 0xFFFFFF, 0x00FF00, 0x0000FF},
        {6.5, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        runTo(c.at);
        EXPECT_EQ(dev.lcd.pixel(85, 145), c.red);
        EXPECT_EQ(dev.lcd.pixel(155, 145), c.green);
        EXPECT_EQ(dev.lcd.pixel(225, 145), c.blue);
    }
    // Well past the seven-second run, so result holds a value only if DgLedTest has returned by
    // itself.
    runTo(10);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dev.lcd.fg, 0x123456u);
}

TEST_F(Led, IndicatorThatCannotBeOpenedIsLeftAloneAndTheScreenRunsAsUsual) {
    Set("fault.led_open", "1");
    Set("led.state", "2");
    EXPECT_EQ(DgLedTest(), 1);
    EXPECT_EQ(*dev.registry.get("led.writes"), "");
    EXPECT_EQ(*dev.registry.get("led.state"), "2");
    EXPECT_EQ(dev.clock.uptimeUs() / 1000000, 7u);
}

TEST_F(Led, DriverReadsBackWhatWasWrittenInItsThreeBits) {
    DgLedOpen();
    ASSERT_NE(hIndicator, nullptr);
    // The low three bits of 0xFFFFFFF5 are 101, so 5 is read back, while the log keeps the whole
    // unsigned value that was written.
    DgLedSetState(0xFFFFFFF5);
    EXPECT_EQ(DgLedGetState(), 5u);
    EXPECT_EQ(*dev.registry.get("led.writes"), "4294967285");
    DgLedClose();
    EXPECT_EQ(hIndicator, nullptr);
}

class Cpu : public SimTest {};

TEST_F(Cpu, CorrectDoubleArithmeticPassesAndShowsTheFixedResult) {
    EXPECT_EQ(DgCpuCalcTest(), 1);
    EXPECT_TRUE(Shows("62+4-33/33/9%M+*8"));
    EXPECT_TRUE(Shows("="));
    EXPECT_TRUE(Shows("88.88888888"));
    EXPECT_FALSE(Shows("ERROR!"));
    EXPECT_EQ(dev.clock.uptimeUs() / 1000000, 3u);
}

TEST_F(Cpu, WindowHoldsTheDoubleResultAndRejectsTheSinglePrecisionOne) {
    // The displayed calculation in float: 62+4 is 66, less 33 is 33, over 33 is 1, over 9% is
    // about 11.11, times 8 is about 88.89. Neighbouring floats here lie about 0.0000076 apart, far
    // wider than the window, so the rounding error cannot hide.
    float r = 66.0f - 33.0f;
    r = r / 33.0f;
    r = r / 0.09f;
    r = r * 8.0f;
    EXPECT_LT(static_cast<double>(r), 88.88888888);
    EXPECT_EQ(DgCpuResultInWindow(r), 0) << r;
    EXPECT_EQ(DgCpuResultInWindow(DgCpuCalculate()), 1);
    // Both ends are accepted, and the exact quotient 88.888... lies between them. The two rejected
    // values below are only about 0.000000001 outside.
    EXPECT_EQ(DgCpuResultInWindow(88.88888888), 1);
    EXPECT_EQ(DgCpuResultInWindow(88.88888889), 1);
    EXPECT_EQ(DgCpuResultInWindow(88.888888879), 0);
    EXPECT_EQ(DgCpuResultInWindow(88.888888891), 0);
}

TEST_F(Cpu, SinglePrecisionArithmeticFailsTheTest) {
    Set("fault.fpu_single", "1");
    EXPECT_EQ(DgCpuCalcTest(), 0);
    EXPECT_TRUE(Shows("ERROR!"));
    EXPECT_FALSE(Shows("88.88888888"));
}

} // namespace
