// The reliability run: its defaults, the run loop (HALT and GO, a target of 0, no item
// selected, interrupts on the interval screen), the RECORD and ERROR screens, and the
// unattended mode of its menu.
#include <optional>
#include <string>
#include <vector>

#include "runs/reliability.h"
#include "session.h"
#include "shell/input.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::SimTest;

// The table below holds plain functions without a context argument, so what ran and which item
// fails pass through these two globals. They outlive a test, which is why the fixture's
// constructor resets both.
std::vector<int> g_ran; // item numbers in the order they ran
int g_failing = 0;      // the item number that fails, 0 for none

// Each N gives a separate function, so a table row can be told from its neighbours by number
// alone. The number is recorded before the outcome is decided, so a failing item still appears in
// g_ran.
template <int N>
int32_t Item() {
    g_ran.push_back(N);
    return N == g_failing ? 0 : 1;
}

char g_szA[] = "1.A", g_szB[] = "2.B", g_szC[] = "3.C", g_szD[] = "4.D", g_szE[] = "5.E";
char g_szP[] = "P.PRESET", g_szEnd[] = "";
// Only the first five rows are items, matching nItems = 5. If a run went on into the preset or the
// end row, 99 or 100 would show up in g_ran and break the expected lists.
const DgMenuItem kFiveItems[] = {
    {g_szA, Item<1>}, {g_szB, Item<2>},  {g_szC, Item<3>},     {g_szD, Item<4>},
    {g_szE, Item<5>}, {g_szP, Item<99>}, {g_szEnd, Item<100>},
};

class Reliability : public SimTest {
  protected:
    // The order matters: DgReliabilityClear sets nItems to 11, so the cut to the five rows of
    // kFiveItems has to follow it.
    Reliability() {
        g_ran.clear();
        g_failing = 0;
        DgReliabilityClear();
        DgReliabilityState.nItems = 5;
    }
    // The run mode is program state that the menu test changes; it is put back to 0 here even when
    // an assertion ended the test early.
    ~Reliability() override { DgSetRunMode(0); }
    DgReliabilityStateRecord &S() { return DgReliabilityState; }
    dgtest::RunResult RunLoop(const std::vector<dgtest::Step> &steps = {}) {
        return Run([] { return DgReliabilityRunTable(kFiveItems); }, steps);
    }
    // The run with nobody at the keyboard: virtual time passes over its input waits.
    // input, when given, is given at the first input wait (the first interval screen).
    std::optional<int> RunUnattended(const char *input = nullptr) {
        // Stays empty unless the run returns, so comparing the result with 1 also checks that the
        // run came to its end within the time given below. It is declared before the session, and
        // so outlives it, because the session's lambda writes to it by reference.
        std::optional<int> value;
        sim::Session session(dev);
        session.start([&] { value = DgReliabilityRunTable(kFiveItems); });
        if (input) {
            session.runUntilIdle();
            EXPECT_TRUE(Shows("MTBF RUNNING"));
            EXPECT_TRUE(Shows("PRESS SPACE TO INTERRUPT..."));
            dgtest::ApplyStep(dev, input);
        }
        session.runFor(600);
        return value;
    }
};

// The fields are dirtied first so that the defaults cannot pass by being there already. The marks
// cover indexes 0 to 11, one entry more than the 11 items, and stop before index 12.
TEST_F(Reliability, ClearSelectsEveryItemWithTheDefaults) {
    DgReliabilityState.aItems[3].nRuns = 7;
    DgReliabilityState.wErrHalt = 1;
    DgReliabilityClear();
    EXPECT_EQ(S().nItems, 11);
    EXPECT_EQ(S().wErrHalt, 0);
    EXPECT_EQ(S().dwLoopTarget, 100000u);
    EXPECT_EQ(S().dwLoopsPast, 0u);
    for (int i = 0; i <= 11; ++i)
        EXPECT_EQ(S().aItems[i].bMarked, 1) << i;
    EXPECT_EQ(S().aItems[12].bMarked, 0);
    EXPECT_EQ(S().aItems[3].nRuns, 0);
}

// Item numbers start at 1 and aItems at 0, so failing item 3 is counted in aItems[2]. The target
// of 5 shows that the halt, not the target, ended the run after one loop.
TEST_F(Reliability, HaltEndsTheRunAfterTheLoopOfTheFirstFailure) {
    S().wErrHalt = 1;
    S().dwLoopTarget = 5;
    g_failing = 3;
    auto r = RunLoop();
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(g_ran, (std::vector<int>{1, 2, 3, 4, 5})); // 4 and 5 still run
    EXPECT_EQ(S().dwLoopsPast, 1u);
    EXPECT_EQ(S().aItems[2].nFails, 1);
    EXPECT_EQ(S().aItems[2].nResult, 0);
    EXPECT_EQ(S().aItems[4].nRuns, 1);
    EXPECT_FALSE(Shows("MTBF RUNNING")); // no interval screen after that loop
}

// wErrHalt keeps its cleared value 0, which is GO. With item 2 unmarked, two loops of four items
// make the eight entries expected in g_ran.
TEST_F(Reliability, GoCountsFailuresAndRunsEveryLoopWithItsIntervalScreen) {
    S().dwLoopTarget = 2;
    S().aItems[1].bMarked = 0;
    g_failing = 3;
    uint64_t start = dev.clock.uptimeUs();
    EXPECT_EQ(RunUnattended(), 1);
    EXPECT_EQ(g_ran, (std::vector<int>{1, 3, 4, 5, 1, 3, 4, 5}));
    EXPECT_EQ(S().dwLoopsPast, 2u);
    EXPECT_EQ(S().aItems[2].nRuns, 2);
    EXPECT_EQ(S().aItems[2].nFails, 2);
    EXPECT_EQ(S().aItems[1].nRuns, 0);
    EXPECT_EQ(S().aItems[0].nFails, 0);
    // Two interval screens of six seconds.
    EXPECT_GE(dev.clock.uptimeUs() - start, 11'000'000u);
}

// A count of 3 is already past the target of 0, so the loop has to stop on reached or exceeded,
// not just on equal. The count itself stays as it was.
TEST_F(Reliability, TargetReachedEndsAtOnce) {
    for (uint32_t past : {0u, 3u}) {
        SCOPED_TRACE(past);
        g_ran.clear();
        S().dwLoopTarget = 0;
        S().dwLoopsPast = past;
        RunLoop();
        EXPECT_TRUE(g_ran.empty());
        EXPECT_EQ(S().dwLoopsPast, past);
    }
}

// Three screens of six seconds take 18 seconds, and the bound leaves one of them as slack. An
// empty selection must not be taken for a finished run.
TEST_F(Reliability, NoItemSelectedStillCountsLoopsWithIntervalScreens) {
    for (int i = 0; i < 5; ++i)
        S().aItems[i].bMarked = 0;
    S().dwLoopTarget = 3;
    uint64_t start = dev.clock.uptimeUs();
    EXPECT_EQ(RunUnattended(), 1);
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(S().dwLoopsPast, 3u);
    EXPECT_GE(dev.clock.uptimeUs() - start, 17'000'000u);
}

// The input arrives at the first interval screen, after one loop. An interrupt therefore leaves
// the count at 1, while ignored input lets it reach 3. The return value is 1 either way, so only
// the counts tell the cases apart.
TEST_F(Reliability, IntervalScreenIsInterruptedBySpaceOrATapOnly) {
    const struct {
        const char *input;
        uint32_t loops; // loops run of a target of 3
    } cases[] = {
        {"keyevent other:SPACE", 1},
        {"tap 100 100", 1},
        {"keyevent other:0x120", 1}, // low 8 bits: space
        {"key SPACE", 3},            // a key-press entry is not the space entry
        {"keyevent other:A", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        // All rows share one fixture, so the list and the loop count of the row before must be
        // cleared; a leftover count of 3 would end the next run at once.
        g_ran.clear();
        S().dwLoopsPast = 0;
        S().dwLoopTarget = 3;
        EXPECT_EQ(RunUnattended(c.input), 1);
        EXPECT_EQ(S().dwLoopsPast, c.loops);
        EXPECT_EQ(g_ran.size(), 5 * c.loops);
    }
}

TEST_F(Reliability, RecordAndErrorScreensShowCountsAndStarsForUnselectedItems) {
    // Brings nItems back from the constructor's 5 to the full 11, so that the rows down to B.LED
    // are shown.
    DgReliabilityClear();
    S().aItems[0].nRuns = 4;
    S().aItems[0].nFails = 2;
    S().aItems[1].bMarked = 0;
    S().dwLoopsPast = 4;
    // The checks run as a step while the screen is still waiting; the key after them lets it
    // return. Item 1 has different run and failure counts, 4 and 2, so each screen is checked for
    // its own figure.
    auto check = [&](bool errors) {
        auto r = Run([&] { return errors ? DgReliabilityErrors() : DgReliabilityRecord(); },
                     {[&](sim::Device &) {
                          EXPECT_TRUE(Shows(errors ? "RELIABILITY ERROR" : "RELIABILITY RECORD"));
                          EXPECT_TRUE(Shows("1.ROM"));
                          EXPECT_TRUE(Shows("B.LED"));
                          EXPECT_TRUE(Shows("******"));
                          EXPECT_TRUE(Shows(errors ? "2" : "4"));
                          EXPECT_EQ(Shows("LOOP PAST: 4 loops."), !errors);
                      },
                      "key X"});
        EXPECT_EQ(r.value, 1);
    };
    check(false);
    check(true);
}

// Opening the menu sets bit 0 of the run mode and keeps the other bits, 0x10 becoming 0x11, and
// leaving it gives the former mode back. The target of 5 shows as 100000 because the menu clears
// the record when it opens.
TEST_F(Reliability, MenuIsUnattendedWhileOpenAndClearsItsCounts) {
    S().aItems[0].nRuns = 9;
    S().dwLoopTarget = 5;
    DgSetRunMode(0x10);
    auto r = Run([] { return DgReliabilityMenu(); },
                 {[&](sim::Device &) {
                      EXPECT_EQ(DgGetRunMode(), 0x11u);
                      EXPECT_TRUE(Shows("2.LOOP SET:100000"));
                      EXPECT_TRUE(Shows("6.ERR HALT/GO:GO"));
                      EXPECT_EQ(S().aItems[0].nRuns, 0);
                  },
                  "key W", "key ENTER", // HALT/GO toggles
                  [&](sim::Device &) { EXPECT_TRUE(Shows("6.ERR HALT/GO:HALT")); }, "key ESC"});
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(DgGetRunMode(), 0x10u);
}

} // namespace
