// The chamber runs: the wake-up time arithmetic, the step dialogs with the minutes carry,
// power-off steps of no length and of a day or more, and the stopwatch stopped by space.
#include <optional>
#include <string>
#include <vector>

#include "platform/sdklib.h"
#include "runs/chamber.h"
#include "session.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::SimTest;

// Checks the chamber test's time arithmetic, its dialogs and its timed steps, using virtual time
// so that steps of many hours finish at once. The wake time is tested as a plain calculation; the
// dialogs go through Run with scripted keys, and the steps mostly through RunFor, which drives a
// session for a limited time. Settings live in the global DgChamberPlan, so the fixture resets it
// before each test. Elapsed time is measured on the uptime clock, because a step may set the time
// of day.
TEST(ChamberWakeTime, HoursAndMinutesCarryAndWrapAtMidnight) {
    // Minutes carry first, then hours wrap: 23:30 + 100:39 gives 69 minutes, so 9 and a carry, and
    // 23 + 100 + 1 = 124 hours, which is 4 past a multiple of 24, hence 4:09. A span of exactly 24
    // hours returns the starting time.
    const struct {
        DgTime now, span, expect;
    } cases[] = {
        {{10, 50, 30}, {0, 20, 0}, {11, 10, 30}}, {{12, 0, 0}, {14, 0, 0}, {2, 0, 0}},
        {{23, 59, 59}, {0, 0, 1}, {0, 0, 0}},     {{8, 0, 3}, {4, 0, 0}, {12, 0, 3}},
        {{23, 30, 0}, {100, 39, 0}, {4, 9, 0}},   {{0, 0, 0}, {24, 0, 0}, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.now.wHour << ":" << c.now.wMinute << " + "
                                        << c.span.wHour << ":" << c.span.wMinute);
        DgDateTime now{2026, 3, 10, 2, c.now.wHour, c.now.wMinute, c.now.wSecond, 0};
        DgTime t = DgChamberWakeTime(&now, c.span.wHour, c.span.wMinute, c.span.wSecond);
        EXPECT_EQ(t.wHour, c.expect.wHour);
        EXPECT_EQ(t.wMinute, c.expect.wMinute);
        EXPECT_EQ(t.wSecond, c.expect.wSecond);
    }
}

class Chamber : public SimTest {
  protected:
    // The plan is a global outside the simulated device, so a new device alone would not clear
    // what an earlier test had set.
    Chamber() { DgChamberPlanReset(); }
    // Runs fn with nobody at the keyboard for up to `seconds` of virtual time; before that,
    // `first` is carried out at the first stop (an input wait or the power-off).
    std::optional<int> RunFor(const std::function<int()> &fn, double seconds,
                              const std::vector<dgtest::Step> &first = {}) {
        // Stays empty if fn has not returned when the time is up, which a caller can tell from any
        // result.
        std::optional<int> value;
        // Declared after value, so it is destroyed first; the function it runs writes to value by
        // reference.
        sim::Session session(dev);
        session.start([&] { value = fn(); });
        session.runUntilIdle();
        for (const dgtest::Step &s : first) {
            dgtest::ApplyStep(dev, s);
            // Lets the program take in each step and stop again before the next one is applied.
            session.runUntilIdle();
        }
        session.runFor(seconds);
        return value;
    }
};

// Y enters hour 1, and Q then V enter 75 minutes. The carry turns 1:75 into 2:15, and the last
// step checks the notice while it is still on the screen.
TEST_F(Chamber, TimeDialogCarriesSixtyMinutesIntoTheHours) {
    DgTime step{0, 0, 0};
    auto r = Run([&] { return DgChamberTimeDialog(&step, kChamberPowerOn, 1); },
                 {[&](sim::Device &) { EXPECT_TRUE(Shows("Time 1 (Power On), Please set")); },
                  "key Y", "key ENTER", "key Q", "key V", "key ENTER",
                  [&](sim::Device &) {
                      EXPECT_TRUE(Shows("Minutes >= 60, System changes set time"));
                      EXPECT_TRUE(Shows("From the old set time: 1:75"));
                      EXPECT_TRUE(Shows("To  the new set time:  2:15"));
                  }});
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(step.wHour, 2);
    EXPECT_EQ(step.wMinute, 15);
}

// The result is 1 when something was entered and the dialog was finished, otherwise 0. A 0 does
// not mean the step is unchanged: Esc at the minutes returns 0 with the new hour 4 already stored.
// A third digit is ignored, so Y three times gives 11.
TEST_F(Chamber, TimeDialogKeepsWhatIsNotEntered) {
    const struct {
        std::vector<dgtest::Step> steps;
        int result;
        DgTime expect; // from 3:40
    } cases[] = {
        {{"key ENTER", "key ENTER"}, 0, {3, 40, 0}},
        {{"key ENTER", "key Z", "key ENTER"}, 1, {3, 2, 0}},
        {{"key U", "key ENTER", "key ESC"}, 0, {4, 40, 0}}, // Esc keeps the stored hours
        {{"key ESC"}, 0, {3, 40, 0}},
        {{"key Y", "key Y", "key Y", "key ENTER", "key ENTER"}, 1, {11, 40, 0}}, // 2 digits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps.front().script);
        DgTime step{3, 40, 0};
        auto r = Run([&] { return DgChamberTimeDialog(&step, 0, 2); }, c.steps);
        EXPECT_EQ(r.value, c.result);
        EXPECT_EQ(step.wHour, c.expect.wHour);
        EXPECT_EQ(step.wMinute, c.expect.wMinute);
    }
}

// The setting returns 1 even though zero loops were refused, so the plan itself has to be checked.
// The run is then turned down although the first step still holds 5 hours.
TEST_F(Chamber, SettingRefusesZeroLoopsAndHumidityKeepsTheSteps) {
    DgChamberPlan.aStep[0] = DgTime{5, 0, 0};
    auto r = Run(
        [] { return DgHumiditySetting(); },
        {"key 0", "key ENTER", [&](sim::Device &) { EXPECT_TRUE(Shows("Loop(s) must > 0 !!!")); }});
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(DgChamberPlan.nLoops, 0u);
    EXPECT_EQ(DgChamberPlan.aStep[0].wHour, 5);
    r = Run([] { return DgTemperatureRun(); },
            {[&](sim::Device &) { EXPECT_TRUE(Shows("Please set the test first!!!")); }});
    EXPECT_EQ(r.value, 0);
}

TEST_F(Chamber, PowerOnStepStopsAtSpace) {
    // The step is an hour long but gets only 10 s, so a result at all means that the key ended it.
    auto v = RunFor([] { return DgChamberStep(1, 0, 0, kChamberPowerOn, 3, 0); }, 10,
                    {"keyevent press:SPACE", "keyevent other:SPACE"});
    EXPECT_EQ(v, kChamberStopped);
    EXPECT_TRUE(Shows("Test 3   Power On Test:"));
    EXPECT_FALSE(Shows("Power On Test Done!"));
}

TEST_F(Chamber, PowerOnStepRunsItsLengthFromMidnight) {
    Set("clock.time", "15:20:00");
    uint64_t start = dev.clock.uptimeUs();
    auto v = RunFor([] { return DgChamberStep(0, 2, 0, kChamberPowerOn, 1, 0); }, 200);
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(Shows("TIME:  0: 2: 0  "));
    EXPECT_TRUE(Shows("TIME:  0: 2 Power On Test Done!"));
    uint64_t spent = dev.clock.uptimeUs() - start;
    EXPECT_GE(spent, 123'000'000u); // 120 s and the closing pause
    EXPECT_LT(spent, 124'000'000u);
    // The step sets the clock to midnight and counts from there, so 15:20 is gone: 120 s and a
    // pause of 3 s end at 00:02:03. RunFor stops when the function returns, not after its full 200
    // s.
    EXPECT_EQ(*dev.registry.get("clock.time"), "00:02:03");
}

// A power-off step of a day or more: the alarm holds only a time of day, so the step is
// slept in spans and still lasts its whole length.
TEST_F(Chamber, PowerOffStepOfADayOrMoreLastsItsWholeLength) {
    // A single alarm would ring too early: 30 hours on is the same time of day as 6 hours on, and
    // 99 the same as 3. The 100 hours allowed leave room for the longest case.
    for (uint16_t hours : {24, 30, 99}) {
        SCOPED_TRACE(hours);
        Set("clock.time", "10:50:30");
        // The device is shared by the three lengths, so cycles and uptime are compared with their
        // values at the start of each.
        uint64_t cycles = dev.power.cycles, start = dev.clock.uptimeUs();
        auto v = RunFor([=] { return DgChamberStep(hours, 0, 0, 0, 2, 0); }, 100 * 3600.0);
        EXPECT_EQ(v, 1);
        uint64_t spent = dev.clock.uptimeUs() - start;
        EXPECT_GE(spent, hours * 3600'000'000ull);
        EXPECT_LT(spent, hours * 3600'000'000ull + 12'000'000u); // and the two pauses
        EXPECT_GT(dev.power.cycles - cycles, 1u);
        EXPECT_TRUE(Shows("Power Off Done!"));
    }
}

TEST_F(Chamber, PowerOffStepOfNoLengthWakesWithinASecond) {
    Set("clock.time", "10:50:30");
    dev.logCalls = true;
    uint64_t start = dev.clock.uptimeUs();
    auto v = RunFor([] { return DgChamberStep(0, 0, 0, 0, 2, 0); }, 60);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dev.power.cycles, 1u);
    // 3 s before the alarm is armed, 10 s after the device is on again.
    EXPECT_LT(dev.clock.uptimeUs() - start, 14'500'000u);
    // Starting at 10:50:30, the 3 s pause leads to 10:50:33, and a step of no length still sets
    // its alarm one second ahead.
    EXPECT_EQ(CallsOf("SetAlarmTime"), std::vector<std::string>{"SetAlarmTime(10:50:34,1)"});
}

TEST_F(Chamber, DeadAlarmWaitsForThePowerButtonThenTheStepEnds) {
    Set("fault.rtc_alarm", "1");
    std::optional<int> value;
    // A session is used directly because the power button must come after the long wait, whereas
    // RunFor applies its steps before the time runs.
    sim::Session session(dev);
    session.start([&] { value = DgChamberStep(30, 0, 0, 0, 4, 0); });
    // Forty hours is well past the 30 of the step, so a working alarm would have ended it by now.
    session.runFor(40 * 3600.0);
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(*dev.registry.get("power.on"), "0");
    dgtest::ApplyStep(dev, "power");
    session.runFor(60);
    EXPECT_EQ(value, 1);
    // The length had already passed when the button was pressed, so the step ends without sleeping
    // a second time.
    EXPECT_EQ(dev.power.cycles, 1u);
}

} // namespace
