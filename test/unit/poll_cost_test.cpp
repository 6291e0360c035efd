// The virtual time of a program's looks at the queue: how many looks a span of idle time
// takes and when input given mid-look is taken. The figures follow from the poll costs of
// docs/dgsim.md (100 us a look, doubling while idle up to 100 ms, never past the clock's
// next whole second; 1 ms a yield); a change in how the scheduler spends time moves them,
// and every script's timing with them.
#include <cstdint>
#include <optional>

#include "main/main_menu.h"
#include "platform/sdklib.h"
#include "session.h"
#include "support/sim_fixture.h"

namespace {

class PollCost : public dgtest::SimTest {};

// A loop like the menus': a yield, then a look at the pen and one at the keys.
struct MenuLikeLoop {
    uint64_t passes = 0;
    std::optional<uint64_t> takenAtUs; // when the last event other than the clock's was taken
    void operator()() {
        for (;;) {
            DgEvent ev;
            OSSleep(0);
            ClearEvent(&ev);
            if (TestPendEvent(&ev) == 1 || TestKeyEvent(&ev) == 1) {
                GetEvent(&ev);
                if (ev.type != kEvRtcTick) takenAtUs = sim::Dev().clock.uptimeUs();
            }
            ++passes;
        }
    }
};

TEST_F(PollCost, IdleLoopTakesTheSameLooksAndInputTheSameTime) {
    const struct {
        const char *name;
        bool clockEvents;      // the clock's 1 Hz events selected
        double firstRunS;      // idle time before the key
        uint64_t passes;       // menu-loop passes in that time
        uint64_t keyTakenAtUs; // the key given then is taken at this uptime
    } cases[] = {
        {"a whole second", false, 1.0, 9, 1000100},
        {"mid-look", false, 0.377, 6, 409500},
        {"ten seconds", false, 10.0, 54, 10000100},
        {"clock events, mid-look", true, 2.5105, 27, 2510800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Device d;
        sim::DeviceScope scope(d);
        MenuLikeLoop loop;
        sim::Session s(d);
        s.start([&] {
            if (c.clockEvents) SetEventType(kEvRtcTick);
            loop();
        });
        ASSERT_EQ(s.runFor(c.firstRunS), sim::Stop::Deadline);
        EXPECT_EQ(d.clock.uptimeUs(), static_cast<uint64_t>(c.firstRunS * 1e6 + 0.5));
        EXPECT_EQ(loop.passes, c.passes);
        loop.takenAtUs.reset();
        d.input.push(sim::Input::KeyPress('A'));
        ASSERT_EQ(s.runFor(0.5), sim::Stop::Deadline);
        EXPECT_EQ(loop.takenAtUs, c.keyTakenAtUs);
    }
}

TEST_F(PollCost, MainMenuTenMinutesEndOnTheDeadlineWithTheSameLooks) {
    sim::Session s(dev);
    s.start([] { DgEntry(0, nullptr); });
    ASSERT_EQ(s.runUntilIdle(), sim::Stop::Idle);
    uint64_t start = dev.clock.uptimeUs();
    dev.logCalls = true;
    ASSERT_EQ(s.runFor(600.0), sim::Stop::Deadline);
    EXPECT_EQ(dev.clock.uptimeUs() - start, 600000000u);
    EXPECT_EQ(CallsOf("TestPendEvent").size(), 3005u);
    EXPECT_EQ(CallsOf("TestKeyEvent").size(), 3005u);
    EXPECT_EQ(CallsOf("OSSleep").size(), 3005u);
}

} // namespace
