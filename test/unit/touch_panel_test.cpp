// Touch panel screens: line trails per contact, target hits, point boxes, the keys that end
// a screen, and the verdict after the third screen.
#include <string>
#include <vector>

#include "models/input.h"
#include "platform/sdklib.h"
#include "shell/input.h"
#include "support/sim_fixture.h"
#include "tests/touch_test.h"

namespace {

using dgtest::Step;

// Scripted pen and key events drive the three touch screens, and the tests compare the drawing
// calls and pixels that result. A Step is handed to the program when it waits for input, so a step
// that is a function sees the screen as the steps before it left it. Each contact number falls
// into one of two slots, and the circle and point screens keep their state by slot. The call log
// is switched on for the whole fixture because the checks of lines, boxes and labels read it. The
// last two tests run all three screens in a row, up to the operator's verdict.
class TouchPanel : public dgtest::SimTest {
  protected:
    TouchPanel() {
        DgSetRunMode(0);
        dev.logCalls = true;
    }
    // A pen event of raw entries (kind, x, y, contact), as the panel reports it.
    static Step Pen(std::vector<sim::PenPoint> entries) {
        // All the entries travel in one event, which lets a test move two contacts at once or mix
        // kinds. The lambda keeps its own copy, since the step runs after Pen has returned.
        return Step([entries](sim::Device &d) { d.input.push(sim::Input::PenGroup(entries)); });
    }
    std::vector<std::string> Lines() const { return CallsOf("DrawLine"); }
};

constexpr uint32_t kDown = kEntryPenDown, kMove = kEntryPenMove, kLift = kEntryPenLift;

// The screen function returns nothing, so the 1 tells the test that it came back by itself.
int PenWrite() {
    DgTestPenWriteEx();
    return 1;
}

TEST_F(TouchPanel, FreeDrawingJoinsThePointsOfEachContact) {
    auto r = Run(PenWrite, {
                               Pen({{kDown, 10, 10, 2}, {kDown, 100, 100, 3}}),
                               Pen({{kMove, 20, 10, 2}, {kMove, 100, 120, 3}}),
                               Pen({{kLift, 30, 10, 2}}),
                               "key 13",
                           });
    EXPECT_EQ(r.value, 1);
    // Each line starts at the last point of its own contact: the lift of contact 2 continues from
    // (20,10), not from contact 3's (100,120).
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"DrawLine(10,10,20,10,0)", "DrawLine(100,100,100,120,0)",
                                        "DrawLine(20,10,30,10,0)"}));
    // Only contact 2 is lifted, so there is one trace line.
    EXPECT_EQ(dev.trace, std::vector<std::string>{"DgTestPenWriteEx  evPenUp"});
}

TEST_F(TouchPanel, FreeDrawingTapAndAnUnliftedTouch) {
    auto r = Run(PenWrite, {
                               "tap 50 60",        // a segment of length zero
                               "pen down 70 80 1", // never lifted ...
                               "pen down 90 80 1", // ... so the next touch joins it
                               Pen({{kDown, 5, 5, 12}, {kLift, 6, 6, 12}}), // no such contact
                               "key 0xD1",
                           });
    EXPECT_EQ(r.value, 1);
    // The second touch at (90,80) draws from (70,80) because contact 1 was never lifted. Contact
    // 12 adds no line.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"DrawLine(50,60,50,60,0)", "DrawLine(70,80,90,80,0)"}));
    EXPECT_EQ(dev.lcd.pixel(50, 60), 0x000000u);
}

TEST_F(TouchPanel, OnlyEnterOrFuncEndsAScreen) {
    auto r = Run(PenWrite, {
                               "key A",
                               "keyevent other:13 press:13", // the walk stops at the first
                               [](sim::Device &) {},
                               "keyevent press:B press:13",
                           });
    EXPECT_EQ(r.value, 1);
    // All four steps are needed: the key A and the group led by an "other" entry do not end the
    // screen. In the last group the walk goes past the press of B and finds the 13.
    EXPECT_EQ(r.stepsUsed, 4);
}

TEST_F(TouchPanel, CircleHitsUseTheSquareAroundEachTargetAndTwoSlots) {
    // Target 0 is centred on (10,10) and its square runs from 0 to 20 on both axes, so (0,0) and
    // (20,20) hit and (21,10) misses. The first sample of a slot only marks it as used, which is
    // why most cases begin with a touch far away at (200,200).
    struct Case {
        const char *name;
        std::vector<Step> steps;
        bool hit0; // target 0 (10, 10) turned green
    };
    const std::vector<Case> cases = {
        {"first sample of a slot is not tested", {"pen down 0 0"}, false},
        {"corner (0,0) of the square is a hit", {"pen down 200 200", "pen move 0 0"}, true},
        {"(21,10) is outside", {"pen down 200 200", "pen move 21 10"}, false},
        {"contact 2 shares slot 0", {"pen down 200 200 0", "pen move 0 0 2"}, true},
        {"contact 3 has slot 1: its first sample", {"pen down 200 200 2", "pen down 0 0 3"}, false},
        {"a lift does not release the slot",
         {"pen down 200 200", "pen up 200 200", "pen down 20 20"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps = c.steps;
        // This check has to come before the Enter step, while the circle screen is still up.
        steps.emplace_back([&c](sim::Device &d) {
            // (20,10) lies on the ring of target 0, ten pixels right of its centre: red until hit,
            // then green.
            EXPECT_EQ(d.lcd.pixel(20, 10), c.hit0 ? 0x00FF00u : 0xFF0000u);
            // x 320 is past the right edge. The screen was cleared to white, so a 0 here cannot be
            // background.
            EXPECT_EQ(d.lcd.pixel(320, 10), 0u);
            EXPECT_EQ(d.lcd.pixel(310 + 10, 230), 0u); // off screen, nothing else
        });
        steps.emplace_back("key 13");
        dev.lcd.clear(0xFFFFFF);
        auto r = Run(
            [] {
                DgTouchCircleTest();
                return 1;
            },
            steps);
        EXPECT_EQ(r.value, 1);
        EXPECT_TRUE(Shows("Please touch each circle."));
        EXPECT_TRUE(Shows("Please press Enter to next test."));
        // The green and red of the rings must not stay behind as the drawing colour.
        EXPECT_EQ(dev.lcd.fg, 0x000000u);
    }
}

TEST_F(TouchPanel, PointBoxesAreClampedAndEachSlotHasItsLine) {
    dev.lcd.fg = 0x000000;
    auto r = Run(
        [] {
            DgTouchPointTest();
            return 1;
        },
        {
            "pen down 3 3",       // marks slot 0
            "pen move 3 3",       // box 1,1 - 10,10
            "pen down 100 100 3", // marks slot 1
            "pen up 319 239 3",   // lift updates: clamped to the lower right
            "pen move 150 120 2", // slot 0 again: the old box is erased
            "key 13",
        });
    EXPECT_EQ(r.value, 1);
    // A box reaches 7 pixels to each side of its point and is clamped to 1..318 by 1..238. Point
    // (150,120) gives 143..157 by 113..127; (3,3) would start at -4 and starts at 1; (319,239)
    // would end at 326,246 and ends at 318,238.
    EXPECT_EQ(CallsOf("DrawRect"),
              (std::vector<std::string>{"DrawRect(1,1,10,10,0)", "DrawRect(312,232,318,238,0)",
                                        "DrawRect(143,113,157,127,0)"}));
    // Only slot 0 is drawn twice, so only its first box is erased, with the same corners it was
    // drawn with.
    EXPECT_EQ(CallsOf("FillRect"), std::vector<std::string>{"FillRect(1,1,10,10,0)"});
    EXPECT_EQ(CallsOf("PrintfXY"),
              (std::vector<std::string>{"PrintfXY(10,10,\"Point 0 (3,3)\")",
                                        "PrintfXY(10,30,\"Point 1 (319,239)\")",
                                        "PrintfXY(10,10,\"Point 0 (150,120)\")"}));
    // Each slot clears its own text row before printing: slot 0 has y 10 to 29, slot 1 has y 30 to
    // 49.
    EXPECT_EQ(CallsOf("ClearSetArea"), (std::vector<std::string>{"ClearSetArea(10,10,200,29,0)",
                                                                 "ClearSetArea(10,30,200,49,0)",
                                                                 "ClearSetArea(10,10,200,29,0)"}));
    EXPECT_EQ(dev.lcd.pixel(150, 120), 0x000000u);
    EXPECT_EQ(dev.lcd.pixel(1, 1), 0xFFFFFFu); // erased in the background colour
    EXPECT_TRUE(Shows("Point 1 (319,239)"));
}

TEST_F(TouchPanel, TabletTestRunsTheThreeScreensThenAsks) {
    // Both passes feed the same touches and differ only in the last key, so the verdict is the
    // operator's alone: O gives 1 and N gives 0.
    for (const char *answer : {"key O", "key N"}) {
        SCOPED_TRACE(answer);
        auto r =
            Run([] { return DgTabletTest(); },
                {"tap 40 40", "key 13",
                 [](sim::Device &d) { EXPECT_TRUE(d.lcd.showsText("Please touch each circle.")); },
                 "key 13", "pen down 100 100", "pen move 120 110",
                 [](sim::Device &d) {
                     EXPECT_TRUE(d.lcd.showsText("Point 0 (120,110)"));
                     // The third screen must have cleared the second one's prompt.
                     EXPECT_FALSE(d.lcd.showsText("Please touch each circle."));
                 },
                 "key 13", answer});
        EXPECT_EQ(r.value, std::string(answer) == "key O" ? 1 : 0);
    }
}

TEST_F(TouchPanel, DeadPanelShowsNothingAndTheOperatorSaysNg) {
    // The fault silences the pen while keys still arrive, so the screens can be walked through
    // with Enter.
    Set("fault.touch_dead", "1");
    auto r = Run([] { return DgTabletTest(); },
                 {"tap 40 40", "pen down 60 60", "pen move 80 80", "key 13", "pen down 200 200",
                  "pen move 0 0", "key 13", "pen down 3 3", "pen move 3 3", "key 13", "key N"});
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{"DrawLine(0,20,319,20,0)"}); // the prompt's
    // A hit would draw its circle again in green and raise the count above 10.
    EXPECT_EQ(CallsOf("DrawCircle").size(), 10u);                            // the red rings only
    // The point labels are printed at x 10, so an empty list means no point was reported.
    EXPECT_TRUE(CallsOf("PrintfXY(10,").empty());
}

} // namespace
