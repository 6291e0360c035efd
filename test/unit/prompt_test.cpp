// The verdict prompt, the two-choice prompt, the wait for a key, the pen scanner, sleeping.
#include <algorithm>

#include "shell/input.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::SimTest;

class Prompt : public SimTest {
  protected:
    // The run mode outlives a single test, so it is put back here, where it also happens after an
    // assertion has left the test early.
    ~Prompt() override { DgSetRunMode(0); }
};

TEST_F(Prompt, AnswersByKeyAndByTap) {
    // The taps probe both borders: y 20 still belongs to the question strip, which answers OK
    // wherever it is tapped, and from y 21 on x decides, with 159 the last NG column and 160 the
    // first OK one.
    const struct {
        const char *input;
        int answer;
    } cases[] = {
        {"key N", 0},      {"key O", 1},       {"key 0x14E", 0} /* low 8 bits: N */,
        {"tap 40 100", 0}, {"tap 250 100", 1}, {"tap 40 10", 1} /* question strip */,
        {"tap 40 20", 1},  {"tap 159 21", 0},  {"tap 160 21", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        auto r = Run([] { return DgAskOkNg(); }, {c.input});
        EXPECT_EQ(r.value, c.answer);
    }
}

TEST_F(Prompt, OtherKeysAndKeyEntriesOfTheSecondKindAreNotAnswers) {
    auto r =
        Run([] { return DgAskOkNg(); }, {"key X", "keyevent other:N", "keyevent press:Q press:O"});
    EXPECT_EQ(r.value, 1);
    // All three steps were needed, so neither X nor the entry of the other kind ended the prompt.
    // In the last step the O counts although it comes second in its group, after a Q that is
    // passed over.
    EXPECT_EQ(r.stepsUsed, 3);
}

TEST_F(Prompt, DrawsQuestionChoicesAndTheRedRightHalf) {
    // The function step runs while the prompt is waiting, so it sees the finished screen; the key
    // after it lets the prompt return.
    auto r = Run([] { return DgAskOkNg(); }, {[&](sim::Device &d) {
                                                  EXPECT_TRUE(Shows("Test Result is OK or NG?"));
                                                  EXPECT_TRUE(Shows("NG(N)"));
                                                  EXPECT_TRUE(Shows("OK(O)"));
                                                  EXPECT_EQ(d.lcd.pixel(300, 30), 0xFF0000u);
                                                  EXPECT_EQ(d.lcd.pixel(20, 30), 0xFFFFFFu);
                                                  EXPECT_EQ(d.lcd.pixel(100, 20), 0u); // line
                                                  EXPECT_EQ(d.lcd.fg, 0u); // colour restored
                                              },
                                              "key O"});
    EXPECT_EQ(r.value, 1);
}

TEST_F(Prompt, TapsMeantForTheScreenBeforeAreThrownAway) {
    // A lift already queued when the prompt opens must not answer it.
    dev.input.push(sim::Input::PenGroup({{kEntryPenLift, 40, 100, 0}}));
    // The queued lift at 40, 100 would mean NG, so an answer of 1 can only come from the key.
    auto r = Run([] { return DgAskOkNg(); }, {"key O"});
    EXPECT_EQ(r.value, 1);
}

TEST_F(Prompt, UnattendedAnswersOkWithoutDrawing) {
    DgSetRunMode(1);
    // Logging has to be on before the run, or the empty call lists below would prove nothing.
    dev.logCalls = true;
    auto r = Run([] { return DgAskOkNg(); });
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(CallsOf("ClearScreen").empty());
    EXPECT_TRUE(CallsOf("WriteAlignString").empty());
}

TEST_F(Prompt, ChoiceWithRedLeftSide) {
    // The last argument selects the red side, 0 being the left. Y answers 0, the left choice.
    auto r = Run([] { return DgAskChoice("FORMAT C:?", "YES", "NO", 0); },
                 {[](sim::Device &d) {
                      EXPECT_EQ(d.lcd.pixel(20, 30), 0xFF0000u);
                      EXPECT_EQ(d.lcd.pixel(300, 30), 0xFFFFFFu);
                  },
                  "key Y"});
    EXPECT_EQ(r.value, 0);
}

TEST_F(Prompt, WaitKeyReturnsTheKeyOrZeroForALift) {
    const struct {
        std::vector<dgtest::Step> steps;
        int value;
    } cases[] = {
        {{"key A"}, 'A'},
        {{"key 0xD1"}, 0xD1},
        {{"tap 100 100"}, 0}, // down, then lift
        {{"keyevent other:A", "key B"}, 'B'},
        {{"penevent down:1,1 up:1,1", "pen up 5 5"}, 0}, // a down entry sends it polling again
    };
    for (const auto &c : cases) {
        auto r = Run([] { return DgWaitKey(); }, c.steps);
        EXPECT_EQ(r.value, c.value);
        // Using up every step shows that the wait did not end early on an entry it should pass
        // over, such as the other kind of key entry before B.
        EXPECT_EQ(r.stepsUsed, static_cast<int>(c.steps.size()));
    }
}

TEST_F(Prompt, WaitKeyDropsInputQueuedBeforeIt) {
    dev.input.push(sim::Input::KeyPress('Q'));
    auto r = Run([] { return DgWaitKey(); }, {"key W"});
    EXPECT_EQ(r.value, 'W');
}

TEST_F(Prompt, WaitKeyUnattendedReturnsAfterHalfASecond) {
    DgSetRunMode(1);
    dev.logCalls = true;
    auto r = Run([] { return DgWaitKey(); });
    EXPECT_EQ(r.value, 0);
    // No steps are given, so the call has to return without input; the single Delay is its whole
    // pause.
    EXPECT_EQ(CallsOf("Delay"), std::vector<std::string>{"Delay(50)"});
}

TEST_F(Prompt, PenScannerReportsLiftsKeysAndNothing) {
    dev.input.push(sim::Input::PenGroup({{kEntryPenDown, 3, 4, 0}, {kEntryPenLift, 30, 40, 0}}));
    dev.input.push(sim::Input::KeyPress('K'));
    int16_t x = 0, y = 0;
    // -1 reports a lift, and the position is the lift's own 30, 40, not that of the pen-down entry
    // before it in the group.
    EXPECT_EQ(ScanPenPositionEx(&x, &y), -1);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(ScanPenPositionEx(&x, &y), 'K');
    EXPECT_EQ(ScanPenPositionEx(&x, &y), 0);
    std::vector<std::string> expect = {"ScanPenPositionEx event.type 15", "pSingleEvent->type 1",
                                       "pSingleEvent->type 8", "Common   PENUP",
                                       "ScanPenPositionEx event.type 1048592"};
    // The whole trace is compared, so its wording and order are fixed here. The third scan, on an
    // empty queue, adds no line.
    EXPECT_EQ(dev.trace, expect);
}

TEST_F(Prompt, DrainEmptiesTheQueue) {
    dev.input.push(sim::Input::KeyPress('K'));
    dev.input.push(sim::Input::PenGroup({{kEntryPenLift, 30, 40, 0}}));
    DgDrainInput();
    EXPECT_TRUE(dev.input.empty());
}

TEST_F(Prompt, SleepNeverAsksForMoreThan4096AtOnce) {
    dev.logCalls = true;
    // Full portions of 4096 come first, then the rest: 10000 gives 4096, 4096 and 1808. Zero still
    // makes one call, which yields.
    const struct {
        int n;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"OSSleep(0)"}},
        {4096, {"OSSleep(4096)"}},
        {4097, {"OSSleep(4096)", "OSSleep(1)"}},
        {10000, {"OSSleep(4096)", "OSSleep(4096)", "OSSleep(1808)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        // The device is shared by all cases, so the calls of the case before must go first.
        dev.calls.clear();
        uint64_t before = dev.clock.uptimeUs();
        DgSleep(c.n);
        EXPECT_EQ(CallsOf("OSSleep"), c.calls);
        // One unit is 1000 us of virtual time, however the sleep is split; a sleep of 0 costs one
        // yield instead.
        uint64_t spent = c.n > 0 ? static_cast<uint64_t>(c.n) * 1000 : sim::kYieldCostUs;
        EXPECT_EQ(dev.clock.uptimeUs() - before, spent);
    }
}

TEST_F(Prompt, TextColourFollowsTheCharacterSet) {
    Set("code_page", "2");
    EXPECT_EQ(DgTextColor(), 0x100);
    // The second setting shows at once, so the colour must not be kept from an earlier call.
    Set("code_page", "1");
    EXPECT_EQ(DgTextColor(), 0x200);
}

} // namespace
