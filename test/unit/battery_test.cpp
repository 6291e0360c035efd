// Battery and adapter: the voltage text, the H/L and adapter tests with scheduled changes and
// their time-outs, the information screen, and the battery model's schedules.
#include <cstring>

#include "platform/krnllib.h"
#include "platform/sdklib.h"
#include "shell/input.h"
#include "support/sim_fixture.h"
#include "tests/battery.h"

namespace {

using dgtest::SimTest;

class Battery : public SimTest {
  protected:
    double Seconds() const { return static_cast<double>(dev.clock.uptimeUs()) / 1e6; }
    // The attribute of the visible text that contains needle, or -1.
    int AttrOf(const std::string &needle) const {
        for (const sim::TextItem &t : dev.lcd.texts())
            if (t.text.find(needle) != std::string::npos) return t.attr;
        return -1;
    }
};

// The volts are held as a float, multiplied by 100 and cut to whole hundredths. 4.2 is stored as
// 4.19999981, and its product stays below 420, giving 419 and "4.19". 3.6 is also stored slightly
// low, but its single-precision product rounds up to 360, giving "3.60". Moving the arithmetic to
// double changes such results. Below one volt no leading zero is written.
TEST_F(Battery, VoltageTextIsTruncatedSinglePrecisionHundredthsWithAPoint) {
    const struct {
        const char *volts, *text;
    } cases[] = {
        {"4.12", "4.12"}, {"12.5", "12.50"}, {"0.56", ".56"}, {"4.2", "4.19"}, // 4.19999981
        {"0.05", ".05"},  {"0.09", ".09"},   {"0", ".00"},    {"0.1", ".10"},
        {"3.6", "3.60"},  {"99", "99.00"}, // 3.6 in double would give 3.59
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volts);
        Set("battery.volts", c.volts);
        // Guard bytes around the caller's 10-byte buffer: nothing is written outside it.
        char buf[3 + kVoltTextSize + 3];
        std::memset(buf, '#', sizeof buf);
        uint16_t ad = 0;
        DgReadBattery(&ad, buf + 3);
        EXPECT_STREQ(buf + 3, c.text);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(buf[i], '#') << "written before the buffer";
            EXPECT_EQ(buf[3 + kVoltTextSize + i], '#') << "written after the buffer";
        }
    }
}

// The count is in hundredths of a volt. The two longest cases, 99999999 and -9999999, each give
// nine characters, which with the terminator fill the ten bytes exactly.
TEST_F(Battery, FormatVoltsStaysInTenBytesForAnyCount) {
    const struct {
        int32_t n;
        const char *text;
    } cases[] = {
        {5, ".05"}, {0, ".00"}, {412, "4.12"}, {99999999, "999999.99"}, {-9999999, "-99999.99"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        char buf[kVoltTextSize + 4];
        std::memset(buf, '#', sizeof buf);
        DgFormatVolts(c.n, buf);
        EXPECT_STREQ(buf, c.text);
        // The string comparison stops at the terminator, so only this check notices a write just
        // past the buffer.
        EXPECT_EQ(buf[kVoltTextSize], '#');
    }
}

TEST_F(Battery, ReadingGivesTheRawAdValueAndThePlatformsLowFlag) {
    // With "auto" the reading is volts times 155, rounded and capped at 1023: 4.12 gives 638.6, so
    // 639; 3.5 gives 542.5, so 543; 12.5 would give 1937.5 and stops at 1023. An explicit value
    // replaces this and is not capped, as 0x1234 (4660) shows. The low flag compares strictly, so
    // 3.6 against a threshold of 3.6 gives 0.
    const struct {
        const char *volts, *lowBelow, *ad;
        uint16_t expectAd;
        int16_t low;
    } cases[] = {
        {"4.12", "3.6", "auto", 639, 0}, // follows the volts: 155 counts per volt
        {"3.5", "3.6", "auto", 543, 1},
        {"3.6", "3.6", "0x1234", 0x1234, 0}, // at the threshold is not low
        {"12.5", "3.6", "auto", 1023, 0},    // the converter's top
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volts);
        Set("battery.volts", c.volts);
        Set("battery.low_below", c.lowBelow);
        Set("battery.ad", c.ad);
        char buf[16] = {};
        uint16_t ad = 0;
        EXPECT_EQ(DgReadBattery(&ad, buf), c.low);
        EXPECT_EQ(ad, c.expectAd);
    }
}

TEST_F(Battery, RampAndToggleFollowTheVirtualClock) {
    // The ramp reads from:to:seconds, here 4 V down to 3 V in 10 s, and the toggle flips the
    // adapter at 2.5 s. Clock steps are in microseconds, so the checks below fall at 0, 5 and 11
    // s.
    Set("battery.ramp", "4:3:10");
    Set("adapter.toggle", "2.5");
    EXPECT_EQ(*dev.registry.get("battery.volts"), "4");
    EXPECT_EQ(*dev.registry.get("adapter"), "0");
    dev.clock.advance(5000000);
    EXPECT_EQ(*dev.registry.get("battery.volts"), "3.5");
    EXPECT_EQ(*dev.registry.get("adapter"), "1");
    EXPECT_EQ(*dev.registry.get("adapter.toggle"), "none") << "it changes once";
    // At 11 s the ramp is over: the voltage holds its end value and the schedule reads back as
    // "none".
    dev.clock.advance(6000000);
    EXPECT_EQ(*dev.registry.get("battery.volts"), "3");
    EXPECT_EQ(*dev.registry.get("battery.ramp"), "none");
    EXPECT_EQ(*dev.registry.get("adapter"), "1");
    // A bad value comes back as a non-empty error text: a ramp without a duration or with a zero
    // one, negative volts, an adapter state other than 0 or 1. The fixture's Set would fail the
    // test on these, so the registry is called directly.
    EXPECT_NE(dev.registry.set("battery.ramp", "4:3"), "");
    EXPECT_NE(dev.registry.set("battery.ramp", "4:3:0"), "");
    EXPECT_NE(dev.registry.set("battery.volts", "-1"), "");
    EXPECT_NE(dev.registry.set("adapter", "2"), "");
}

TEST_F(Battery, HighLowTestPassesOnlyWhenBothStatesComeWithinTheLimit) {
    const struct {
        const char *name, *ramp;
        int limit, expect;
        bool showsLow;
        double minSeconds, maxSeconds; // how long the test ran
    } cases[] = {
        {"stays high", "4:3.9:1", 12, 0, false, 12, 13.5},
        {"stays low", "3.5:3.4:1", 12, 0, true, 12, 13.5},
        {"high then low", "3.8:3.4:4", 12, 1, true, 2, 5},
        {"low then high", "3.4:3.8:4", 12, 1, false, 2, 5},
        {"crosses too late", "4:3.4:20", 12, 0, false, 12, 13.5},
        {"short limit", "3.8:3.4:6", 2, 0, false, 2, 3.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case starts its uptime at zero, so the uptime read after the call
        // is the length of the run. The inner scope directs the code to this device rather than
        // the fixture's until the case ends.
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("clock.time", "10:00:00"), "");
        ASSERT_EQ(d.registry.set("battery.low_below", "3.6"), "");
        ASSERT_EQ(d.registry.set("battery.ramp", c.ramp), "");
        // Nothing here advances the clock: virtual time passes only through what the code under
        // test does.
        EXPECT_EQ(DgBatteryHLTest(c.limit), c.expect);
        double ran = static_cast<double>(d.clock.uptimeUs()) / 1e6;
        EXPECT_GE(ran, c.minSeconds);
        EXPECT_LE(ran, c.maxSeconds);
        EXPECT_TRUE(d.lcd.showsText("BATTERY H/L TEST"));
        EXPECT_EQ(d.lcd.showsText(" L "), c.showsLow) << d.lcd.describe();
        EXPECT_EQ(d.lcd.showsText(" H "), !c.showsLow) << "the later covers the earlier";
    }
}

TEST_F(Battery, HighLowTestShowsTheVoltageItReads) {
    Set("battery.ramp", "3.8:3.4:4");
    Set("battery.low_below", "3.6");
    ASSERT_EQ(DgBatteryHLTest(12), 1);
    // The voltage is drawn with two decimals, so "3.5" stands for 3.50 to 3.59. At 0.1 V a second
    // the ramp spends about a second in that range, which leaves room for the interval between
    // readings.
    EXPECT_TRUE(Shows("3.5")) << dev.lcd.describe(); // the last reading, just below 3.6
}

// The toggle times lie on both sides of the limit: a change at 5.5 s still counts, one at 7 s
// comes after the test has ended, so only the first state is ever shown. Unlike H and L, the two
// adapter texts do not cover each other, and a passing run leaves both on the screen.
TEST_F(Battery, AdapterTestPassesOnceItSawTheAdapterInAndOutWithinSixSeconds) {
    const struct {
        const char *name, *adapter, *toggle;
        int expect;
        bool in, out;
    } cases[] = {
        {"in, pulled out", "1", "3", 1, true, true},
        {"out, plugged in", "0", "5.5", 1, true, true},
        {"in all along", "1", "none", 0, true, false},
        {"out all along", "0", "none", 0, false, true},
        {"pulled out too late", "1", "7", 0, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("clock.time", "10:00:00"), "");
        ASSERT_EQ(d.registry.set("adapter", c.adapter), "");
        ASSERT_EQ(d.registry.set("adapter.toggle", c.toggle), "");
        EXPECT_EQ(DgAdapterTest(), c.expect);
        double ran = static_cast<double>(d.clock.uptimeUs()) / 1e6;
        // A pass returns as soon as the second state is seen; a failure uses up the whole six
        // seconds.
        if (c.expect)
            EXPECT_LT(ran, 6.0);
        else
            EXPECT_NEAR(ran, 6.0, 0.1);
        EXPECT_TRUE(d.lcd.showsText("MB ADAPTER TEST"));
        EXPECT_EQ(d.lcd.showsText("ADAPTER IN"), c.in);
        EXPECT_EQ(d.lcd.showsText("ADAPTER OUT"), c.out);
    }
}

// The reading is shown in hexadecimal: 4.12 V gives 639, which is 27F, and 3.2 V gives 496, which
// is 1F0. It is widened as a signed 16-bit number, so 0x8001 appears as FFFF8001.
TEST_F(Battery, InfoScreenShowsSourceReadingAndVoltage) {
    const struct {
        const char *name, *adapter, *volts, *ad;
        const char *source, *adText, *voltText;
        bool low;
    } cases[] = {
        {"adapter", "1", "4.12", "auto", "ADAPTER IN.....", "27F", "4.12", false},
        {"battery, low", "0", "3.2", "auto", "BATTERY.", "1F0", "3.20", true},
        {"reading as signed", "0", "4.12", "0x8001", "BATTERY.", "FFFF8001", "4.12", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("adapter", c.adapter), "");
        ASSERT_EQ(d.registry.set("battery.volts", c.volts), "");
        ASSERT_EQ(d.registry.set("battery.low_below", "3.6"), "");
        ASSERT_EQ(d.registry.set("battery.ad", c.ad), "");
        // Must be on before the screen runs, since the counts below are taken from the call log.
        d.logCalls = true;
        EXPECT_EQ(DgBatteryInfoTest(), 1);
        EXPECT_TRUE(d.lcd.showsText(c.source)) << d.lcd.describe();
        EXPECT_TRUE(d.lcd.showsText(c.adText)) << d.lcd.describe();
        // Stays -1 when no text equals the voltage exactly, which then fails the attribute check
        // instead of passing unnoticed.
        int attr = -1;
        for (const sim::TextItem &t : d.lcd.texts())
            if (t.text == c.voltText) attr = t.attr;
        // A low battery adds the failure attribute to the normal text colour; it does not replace
        // the colour.
        EXPECT_EQ(attr, c.low ? (DgTextColor() | kTextFailure) : DgTextColor());
        int readings = 0;
        for (const std::string &call : d.calls)
            readings += call == "GetBatteryValue(0)";
        // Pins the number of battery readings for one showing of the screen, so a change to the
        // sampling in the code under test must change this number too.
        EXPECT_EQ(readings, 5);
        int types = 0;
        for (const std::string &call : d.calls)
            types += call == "GetBatteryType(0)";
        EXPECT_EQ(types, 1) << "the source is read once";
    }
}

} // namespace
