// Clock routines, the RTC alarm and the RTC test: the clock across midnight with the LCD off,
// the power-off until the alarm, and the saved time put back.
#include <algorithm>
#include <optional>

#include "platform/krnllib.h"
#include "platform/sdklib.h"
#include "session.h"
#include "support/sim_fixture.h"
#include "tests/clock.h"

namespace {

using dgtest::SimTest;

// Checks the clock routines, the alarm and DgRtcTest against a simulated device, which is set up
// and read back through registry keys as text. Clock supplies the helpers for that text and for
// searching the call log, which the tests switch on before the calls they look for. The simpler
// tests call the routines directly on the test's own thread of control. RtcTest instead runs
// DgRtcTest inside a session, so a test can let some device time pass, look at the device in the
// middle of a phase and then go on.
class Clock : public SimTest {
  protected:
    std::string Now() {
        return *dev.registry.get("clock.date") + " " + *dev.registry.get("clock.time");
    }
    void At(const std::string &date, const std::string &time) {
        Set("clock.date", date);
        Set("clock.time", time);
    }
    // Index of the first logged call at or after `from` that starts with prefix, or -1.
    int Find(const std::string &prefix, int from = 0) const {
        // A from of -1, the result of a search that failed, becomes the largest size_t, so the
        // loop does not run and the answer is -1 again. Chained searches therefore carry a miss
        // through to the last one.
        for (size_t i = static_cast<size_t>(from); i < dev.calls.size(); ++i)
            if (dev.calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
};

// Fields are judged one by one: 12:75:30 loses just its minutes and becomes 12:00:30. Nothing is
// carried, so 23:59:60 becomes 23:59:00 and not midnight of the next day.
TEST_F(Clock, SetClockTimeZeroesEachFieldOutOfRangeAndKeepsTheDate) {
    const struct {
        DgTime t;
        const char *expect;
    } cases[] = {
        {{24, 0, 0}, "2026-03-10 00:00:00"},   {{12, 75, 30}, "2026-03-10 12:00:30"},
        {{23, 59, 60}, "2026-03-10 23:59:00"}, {{99, 99, 99}, "2026-03-10 00:00:00"},
        {{23, 59, 59}, "2026-03-10 23:59:59"}, {{0, 0, 5}, "2026-03-10 00:00:05"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expect);
        // The clock starts from the same moment in every case, so a call that did nothing would
        // leave 08:00:00 and fail.
        At("2026-03-10", "08:00:00");
        DgSetClockTime(c.t);
        EXPECT_EQ(Now(), c.expect);
    }
}

// The first two rows chain: 10:20:57 + 5 is 10:21:02, and + 6 is 10:21:08, the time the whole RTC
// test is expected to put back. DgTime holds no date, so 23:59:55 + 5 wraps to 00:00:00 and the
// new day is not recorded.
TEST_F(Clock, AddSecondsCarriesIntoMinutesAndHours) {
    const struct {
        DgTime t;
        uint16_t add;
        DgTime expect;
    } cases[] = {
        {{10, 20, 57}, 5, {10, 21, 2}}, {{10, 21, 2}, 6, {10, 21, 8}},
        {{23, 59, 55}, 5, {0, 0, 0}},   {{0, 0, 0}, 6, {0, 0, 6}},
        {{10, 59, 59}, 1, {11, 0, 0}},  {{14, 0, 0}, 11, {14, 0, 11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.t.wHour << ":" << c.t.wMinute << ":" << c.t.wSecond << " + " << c.add);
        // The sum is made in place, and the table is const, so the call works on a copy.
        DgTime t = c.t;
        DgAddSeconds(&t, c.add);
        EXPECT_EQ(t.wHour, c.expect.wHour);
        EXPECT_EQ(t.wMinute, c.expect.wMinute);
        EXPECT_EQ(t.wSecond, c.expect.wSecond);
    }
}

TEST_F(Clock, SetAlarmArmsTheTimeOfDayOfTheRecord) {
    dev.logCalls = true;
    // The hour, minute and second are the fifth to seventh values, 0, 1 and 0. Taking them one
    // place too early would arm 02:00:01.
    DgDateTime d{2026, 3, 10, 2, 0, 1, 0, 0};
    DgSetAlarm(d);
    EXPECT_EQ(CallsOf("SetAlarmTime"), std::vector<std::string>{"SetAlarmTime(00:01:00,1)"});
    EXPECT_EQ(*dev.registry.get("rtc.alarm"), "00:01:00");
}

// A refused time leaves the alarm off. Disarming is done by the second argument, 0, even though
// the time passed with it is a valid one.
TEST_F(Clock, AlarmRefusesWhatIsNotATimeOfDayAndCanBeDisarmed) {
    EXPECT_EQ(SetAlarmTime(DgTime{0, 60, 0}, 1), -1);
    EXPECT_EQ(*dev.registry.get("rtc.alarm"), "off");
    EXPECT_EQ(SetAlarmTime(DgTime{6, 30, 0}, 1), 0);
    EXPECT_EQ(*dev.registry.get("rtc.alarm"), "06:30:00");
    EXPECT_EQ(SetAlarmTime(DgTime{6, 30, 0}, 0), 0);
    EXPECT_EQ(*dev.registry.get("rtc.alarm"), "off");
}

TEST_F(Clock, PowerOffLastsUntilTheAlarmTimeComesRoundEvenTomorrow) {
    const struct {
        const char *now, *alarm;
        double offSeconds;
    } cases[] = {
        {"00:00:58", "00:01:00", 2},
        {"23:59:50", "00:00:10", 20},        // across midnight
        {"12:00:00", "11:59:59", 86400 - 1}, // passed today: tomorrow
        {"12:00:00", "12:00:00", 86400},     // reads it now: tomorrow
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.now) + " alarm " + c.alarm);
        // A new device for each case makes the power cycle count start at zero, so "1" below means
        // this power-off alone.
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("clock.time", c.now), "");
        ASSERT_EQ(d.registry.set("rtc.alarm", c.alarm), "");
        // Uptime is measured because the time of day cannot tell a whole day off from no time off:
        // in the last case both would read 12:00:00.
        uint64_t before = d.clock.uptimeUs();
        SysPowerOff();
        EXPECT_NEAR(static_cast<double>(d.clock.uptimeUs() - before) / 1e6, c.offSeconds, 0.01);
        EXPECT_EQ(*d.registry.get("power.cycles"), "1");
        EXPECT_EQ(*d.registry.get("power.on"), "1");
        EXPECT_EQ(*d.registry.get("rtc.alarm"), "off"); // it rang
        EXPECT_TRUE(d.lcd.on);
    }
}

// The 1 Hz events of the queue while they are selected.
TEST_F(Clock, ClockEventsComeOncePerSecondOnlyWhileSelected) {
    // Counts the events of one type during a span of device time and drops the others it takes.
    // The loop ends by the device's clock, so it relies on GetEvent moving that clock on when the
    // queue is empty.
    auto polls = [](double seconds, uint32_t type) {
        int n = 0;
        DgEvent ev;
        uint64_t end = sim::Dev().clock.uptimeUs() + static_cast<uint64_t>(seconds * 1e6);
        while (sim::Dev().clock.uptimeUs() < end)
            if (GetEvent(&ev) == 1 && ev.type == type) ++n;
        return n;
    };
    Set("clock.time", "10:00:00");
    EXPECT_EQ(polls(2.5, kEvRtcTick), 0) << "not selected at start";
    // The return value is the mask that was selected before: 0 here, and 32 when the events are
    // deselected further down.
    EXPECT_EQ(SetEventType(kEvRtcTick), 0u);
    EXPECT_EQ(*dev.registry.get("events.mask"), "32");
    EXPECT_EQ(polls(3.0, kEvRtcTick), 3);
    // Setting the clock starts its second anew: no event for the jump itself.
    Set("clock.time", "23:59:59");
    // The event is due 1.0 second after the clock was set. The first 0.9 seconds stay empty, and
    // the next 0.2 reach 1.1 and take in that one event.
    EXPECT_EQ(polls(0.9, kEvRtcTick), 0);
    EXPECT_EQ(polls(0.2, kEvRtcTick), 1);
    EXPECT_EQ(SetEventType(0), 32u);
    EXPECT_EQ(polls(2.0, kEvRtcTick), 0);
}

TEST_F(Clock, DeselectingDropsClockEventsThatWereNotTaken) {
    SetEventType(kEvRtcTick);
    dev.clock.advance(3000000);
    DgEvent ev;
    dev.input.push(sim::Input::KeyPress('A'));
    ASSERT_EQ(TestKeyEvent(&ev), 1); // the look queues the three seconds' events
    // Three clock events and the key. TestKeyEvent reports the key without taking it out, or the
    // count would be 3.
    EXPECT_EQ(dev.input.size(), 4u);
    SetEventType(0);
    EXPECT_EQ(dev.input.size(), 1u) << "the key stays";
}

TEST_F(Clock, ProgramWaitingForClockEventsIsNotIdle) {
    // At an empty queue the controller gets control back, unless an event comes by itself.
    std::optional<int> got;
    // The session is declared after got and so is destroyed first, which matters because its
    // program holds a reference to got and never returns.
    sim::Session s(dev);
    s.start([&] {
        SetEventType(kEvRtcTick);
        DgEvent ev;
        int n = 0;
        while (n < 2)
            if (GetEvent(&ev) == 1 && ev.type == kEvRtcTick) ++n;
        // With the clock events still selected, the endless loop below would keep getting events
        // by itself and the run would not come to the idle stop.
        SetEventType(0);
        got = n;
        for (;;)
            GetEvent(&ev); // an input wait
    });
    EXPECT_EQ(s.runUntilIdle(), sim::Stop::Idle);
    EXPECT_EQ(got, 2) << "it stopped only after the clock events it waited for";
}

// The whole RTC test, run with the time it needs.
class RtcTest : public Clock {
  protected:
    // Empty until DgRtcTest returns, so an empty value also tells a test that the routine is still
    // running.
    std::optional<int> result;
    std::unique_ptr<sim::Session> session;
    void Start(int screenOff = 1, int powerOff = 1) {
        dev.logCalls = true;
        session = std::make_unique<sim::Session>(dev);
        // The two flags are captured by value because the program goes on running after Start has
        // returned and its parameters are gone.
        session->start([this, screenOff, powerOff] { result = DgRtcTest(screenOff, powerOff); });
    }
    // The test makes no input wait: it runs until it returns.
    void RunToEnd(double seconds = 60) {
        // The condition is never met, so the run ends when the program returns or the time is used
        // up; the check below tells the two apart.
        session->runUntil([] { return false; }, seconds);
        ASSERT_TRUE(session->finished()) << sim::StopName(session->lastStop());
    }
    void RunFor(double seconds) {
        session->runUntil([] { return false; }, seconds);
    }
};

// The eleven seconds are 5 for the screen-off phase and 6 for the power-off phase. The date moves
// because the first phase crosses midnight and just the time of day is put back. From 23:59:55 the
// sum itself wraps to 00:00:06, yet the date still moves by one day, not two.
TEST_F(RtcTest, SavedTimeComesBackCorrectedByElevenSecondsAndTheDateADayAhead) {
    const struct {
        const char *date, *time, *expect;
    } cases[] = {
        {"2026-03-10", "10:20:57", "2026-03-11 10:21:08"},
        {"2026-03-10", "23:59:55", "2026-03-11 00:00:06"},
        {"2026-03-10", "14:00:00", "2026-03-11 14:00:11"},
        {"2026-12-31", "09:00:00", "2027-01-01 09:00:11"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("clock.date", c.date), "");
        ASSERT_EQ(d.registry.set("clock.time", c.time), "");
        EXPECT_EQ(DgRtcTest(1, 1), 1); // a direct call: the alarm ends the power-off
        EXPECT_EQ(*d.registry.get("clock.date") + " " + *d.registry.get("clock.time"), c.expect);
        EXPECT_EQ(*d.registry.get("power.cycles"), "1");
    }
}

TEST_F(RtcTest, ScreenOffPhaseCrossesMidnightWithTheLcdOffForTwoSeconds) {
    At("2026-03-10", "10:00:00");
    dev.logCalls = true;
    ASSERT_EQ(DgRtcTest(1, 0), 1);
    // Six clock seconds from 23:59:59: the LCD off after the third, on after the fifth.
    int sel = Find("SetEventType(32)");
    // Each search begins where the one before it ended, so the order of the calls is checked as
    // well as their presence.
    int set = Find("SetSysTime(2026-03-10 23:59:59)", sel);
    int off = Find("LCDOff", set);
    int on = Find("LCDOn", off);
    int restore = Find("SetEventType(0)", on);
    ASSERT_GE(sel, 0);
    ASSERT_GE(set, 0);
    ASSERT_GE(off, 0);
    ASSERT_GE(on, 0);
    ASSERT_GE(restore, 0);
    EXPECT_TRUE(dev.lcd.on);
    EXPECT_EQ(*dev.registry.get("events.mask"), "0") << "the mask is restored";
    EXPECT_TRUE(Shows("RTC SCREEN OFF TEST"));
    EXPECT_TRUE(Shows("RTC SCREEN ON"));
    // Counted from 23:59:59, the first event falls at 00:00:00 and the fifth, which turns the LCD
    // on again, at 00:00:04.
    EXPECT_TRUE(Shows("TIME:  0: 0: 4")) << dev.lcd.describe();
    // Saved 10:00:00, +5 for this phase alone; the date moved on at midnight.
    EXPECT_EQ(Now(), "2026-03-11 10:00:05");
    EXPECT_EQ(*dev.registry.get("power.cycles"), "0");
}

TEST_F(RtcTest, LcdIsDarkFromTheThirdToTheFifthClockEvent) {
    At("2026-03-10", "10:00:00");
    Start(1, 0);
    // 23:59:59 is set at once; the clock events come at 1, 2, 3 ... seconds.
    const struct {
        double at; // seconds after the start
        bool lcdOn;
    } cases[] = {{0.5, true}, {2.5, true}, {3.5, false}, {4.5, false}, {5.5, true}, {9.0, true}};
    double t = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        // The table gives times from the start while RunFor takes a span, so going from 0.5 to 2.5
        // runs 2.0 seconds. The half-second moments keep clear of the events on the whole seconds.
        RunFor(c.at - t);
        t = c.at;
        EXPECT_EQ(dev.lcd.on, c.lcdOn);
    }
    RunToEnd();
    EXPECT_EQ(result, 1);
}

TEST_F(RtcTest, KeysAndTapsDuringTheScreenOffPhaseAreTakenAndLost) {
    At("2026-03-10", "10:00:00");
    Start(1, 0);
    RunFor(1.5);
    ASSERT_FALSE(result);
    dev.input.push(sim::Input::KeyPress('N'));
    dev.input.push(sim::Input::PenGroup({{kEntryPenLift, 10, 10, 0}}));
    // This ends at 1.7 seconds, before the second clock event, so the queue is emptied without
    // waiting for the next tick.
    RunFor(0.2);
    EXPECT_EQ(*dev.registry.get("events.queued"), "0");
    RunToEnd();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Now(), "2026-03-11 10:00:05") << "the phase took its six seconds all the same";
}

TEST_F(RtcTest, PowerOffPhaseArmsTheAlarmFourSecondsAheadAndResumesWhenItRings) {
    At("2026-03-10", "10:20:57");
    Start(0, 1);
    // 00:00:56 and two seconds shown, then off at 00:00:58 until the alarm at 00:01:00.
    RunFor(1.5);
    EXPECT_EQ(*dev.registry.get("power.on"), "1");
    EXPECT_TRUE(Shows("RTC POWER OFF TEST"));
    // Three seconds after the start the clock stands near 00:00:59, between the power-off at
    // 00:00:58 and the alarm.
    RunFor(1.5);
    EXPECT_EQ(*dev.registry.get("power.on"), "0");
    EXPECT_FALSE(dev.lcd.on) << "the LCD is dark while the device is off";
    EXPECT_EQ(*dev.registry.get("rtc.alarm"), "00:01:00");
    // The cycle is counted when the device comes back on, not when it goes off.
    EXPECT_EQ(*dev.registry.get("power.cycles"), "0");
    RunFor(1.5);
    EXPECT_EQ(*dev.registry.get("power.on"), "1");
    EXPECT_EQ(*dev.registry.get("power.cycles"), "1");
    EXPECT_TRUE(Shows("RTC POWER ON"));
    EXPECT_TRUE(Shows("TIME:  0: 1: 0")) << dev.lcd.describe();
    RunToEnd();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CallsOf("SetAlarmTime"), std::vector<std::string>{"SetAlarmTime(00:01:00,1)"});
    EXPECT_EQ(Now(), "2026-03-10 10:21:03"); // saved time + 6
}

TEST_F(RtcTest, AlarmThatNeverRingsLeavesTheDeviceOffUntilThePowerButton) {
    At("2026-03-10", "10:20:57");
    Set("fault.rtc_alarm", "1");
    Start(1, 1);
    RunFor(120);
    EXPECT_EQ(*dev.registry.get("power.on"), "0") << "still off long after the alarm time";
    EXPECT_FALSE(result);
    dev.power.buttonPressed = true;
    RunToEnd();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(*dev.registry.get("power.cycles"), "1");
    // The correction is a fixed 5 + 6 seconds and does not measure the time spent off: 10:20:57
    // still becomes 10:21:08 after some two minutes without power.
    EXPECT_EQ(Now(), "2026-03-11 10:21:08") << "the test goes on as usual once switched on";
}

} // namespace
