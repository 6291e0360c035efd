// Menu engine: marking and running rows with keys and the pen, leaving, verdicts, marks.
#include <algorithm>
#include <string>

#include "shell/menu.h"
#include "support/menu_table.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::MenuTable;
using dgtest::Ran;
using dgtest::Returns;
using dgtest::Step;

// Runs a five-row menu against scripted keys and taps. Handlers note their row in Ran() and return
// what Returns() holds for it; both live outside the fixture, so the constructor resets them.
// Tests then look at the results array, the display or the menu's return value.
class MenuRun : public dgtest::SimTest {
  protected:
    MenuRun() : table(Labels(5)) { dgtest::ResetHandlers(); }
    static std::vector<std::string> Labels(int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i)
            v.push_back("?.ITEM " + std::to_string(i));
        return v;
    }
    MenuTable table;
    DgMenu menu{};
    DgItemResult results[kMenuMaxRows]{};
    // When false, pResults stays null as DgMenuInit left it, and the engine has to work with an
    // array of its own.
    bool supplyResults = true;
    int verdict = -1;

    // Initialises the menu afresh on each call but leaves the results array alone, so a second
    // call in the same test shows what the engine itself clears or keeps. The array is attached
    // after DgMenuInit because that sets pResults to null.
    dgtest::RunResult RunMenu(unsigned flags, const std::vector<Step> &steps) {
        return Run(
            [this, flags] {
                DgMenuInit(&menu, "&MENU", table.items(), flags);
                if (supplyResults) menu.pResults = results;
                verdict = DgMenuRun(&menu);
                return verdict;
            },
            steps);
    }
    // A text item with exactly this text, or null.
    const sim::TextItem *Item(const std::string &text) const {
        for (const auto &t : dev.lcd.texts())
            if (t.text == text) return &t;
        return nullptr;
    }
    // Samples one pixel just inside the cell's corner: for row 4 of this one-column menu the cell
    // starts at y (1 + 4) * 20 = 100, so the pixel is (2, 101). The cell comes from menu, which
    // must be initialised first.
    bool Inverted(int row) {
        DgRect r;
        DgMenuRowRect(&menu, row, &r);
        return dev.lcd.pixel(r.x0 + 2, r.y0 + 1) == 0x000000; // frame area is white when clear
    }
};

TEST_F(MenuRun, RunKeysRunMarkedRowsInOrderAndReportAFailure) {
    Returns()[1] = 0;
    auto r = RunMenu(0, {"key Z", "key Y", "key U", "key ENTER", "key ESC"});
    ASSERT_EQ(r.value, 0);
    // Rows run in menu order, not in the order they were marked (1, 0, 3), and the failure of row
    // 1 does not keep row 3 from running.
    EXPECT_EQ(Ran(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(results[1].bDone, 1);
    EXPECT_EQ(results[1].bMarked, 0);
    EXPECT_EQ(results[2].bDone, 0);
}

TEST_F(MenuRun, FuncKeyRunsLikeEnterUnlessRunKeysAreHotkeys) {
    auto r = RunMenu(0, {"key Y", "key FUNC", "key ESC"});
    EXPECT_EQ(Ran(), std::vector<int>{0});
    // Empties the record of the first run, which would otherwise still list row 0 below.
    dgtest::ResetHandlers();
    r = RunMenu(kMenuNoRunKeys, {"key Y", "key FUNC", "key ENTER", "key ESC"});
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(results[0].bMarked, 1);
}

TEST_F(MenuRun, RunKeyWithNothingMarkedRunsNothingAndRedraws) {
    dev.logCalls = true;
    size_t clears = 0;
    auto r = RunMenu(0, {[&](sim::Device &d) {
                             clears = std::count(d.calls.begin(), d.calls.end(), "ClearScreen(0)");
                             // The step queues Enter (13) itself, after counting, so the count
                             // covers the screen clears before the redraw and exactly one more is
                             // expected.
                             d.input.push(sim::Input::KeyPress(13));
                         },
                         "key ESC"});
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(std::count(dev.calls.begin(), dev.calls.end(), "ClearScreen(0)"), clears + 1);
}

TEST_F(MenuRun, HotkeyRunsAtOnceAndDrawsItsVerdict) {
    Returns()[2] = 0;
    auto r = RunMenu(kMenuHotkeyRuns, {"key Y", "key 3", [](sim::Device &) {}, "key ESC"});
    EXPECT_EQ(Ran(), (std::vector<int>{0, 2}));
    EXPECT_EQ(results[0].bMarked, 0);
    EXPECT_EQ(r.value, 0);
}

TEST_F(MenuRun, VerdictMarksAreBlueOkAndRedBoldNg) {
    Returns()[2] = 0;
    const sim::TextItem *ok = nullptr, *ng = nullptr;
    RunMenu(kMenuHotkeyRuns, {"key Y", "key 3",
                              [&](sim::Device &) {
                                  ok = Item("OK");
                                  ng = Item("NG");
                                  ASSERT_NE(ok, nullptr);
                                  ASSERT_NE(ng, nullptr);
                                  EXPECT_EQ(ok->color, 0x0000FFu);
                                  EXPECT_EQ(ng->color, 0xFF0000u);
                                  EXPECT_EQ(ng->attr & 1, 1);
                                  // The mark stands 20 pixels from the cell's right end.
                                  EXPECT_EQ(ok->x0, 319 - 20);
                                  EXPECT_EQ(ok->y0, 21);
                                  EXPECT_EQ(dev.lcd.fg, 0u); // drawing colour restored
                              },
                              "key ESC"});
}

TEST_F(MenuRun, NoMarksFlagHidesVerdicts) {
    // Starts as true so that the test also fails if the step never runs.
    bool shown = true;
    RunMenu(kMenuHotkeyRuns | kMenuNoMarks,
            {"key Y", [&](sim::Device &) { shown = Item("OK") != nullptr; }, "key ESC"});
    EXPECT_FALSE(shown);
}

TEST_F(MenuRun, HandlerReturningMinusOneThroughItsHotkeyClosesTheMenuAsPassed) {
    Returns()[1] = -1;
    auto r = RunMenu(kMenuHotkeyRuns, {"key Z", "key Y"});
    ASSERT_EQ(r.value, 1); // closed by the row, not the leave key
    // Key Y is left over: the menu had already closed when row 1 returned -1.
    EXPECT_EQ(r.stepsUsed, 1);
    EXPECT_EQ(results[1].nResult, -1);
}

TEST_F(MenuRun, MinusOneThroughTheRunKeysDoesNotClose) {
    Returns()[0] = -1;
    auto r = RunMenu(0, {"key Y", "key ENTER"});
    // No value means the menu was still waiting for input when the steps ran out.
    EXPECT_FALSE(r.value.has_value());
}

TEST_F(MenuRun, LatestResultCounts) {
    Returns()[0] = 0;
    // The step between the two presses turns row 0 from failing to passing. The second result
    // replaces the first, so the earlier failure no longer counts.
    RunMenu(kMenuHotkeyRuns,
            {"key Y", [](sim::Device &) { Returns()[0] = 1; }, "key Y", "key ESC"});
    EXPECT_EQ(verdict, 1);
}

TEST_F(MenuRun, ChooseOnlyRecordsTheRowLastHit) {
    const struct {
        std::vector<std::string> keys;
        uint16_t row;
    } cases[] = {
        {{"key U", "key ESC"}, 3},
        {{"key ESC"}, 0},
        {{"key U", "key X", "key ESC"}, kNoRow},
        {{"tap 40 50", "key ESC"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.front());
        dgtest::ResetHandlers();
        std::vector<Step> steps(c.keys.begin(), c.keys.end());
        auto r = RunMenu(kMenuChooseOnly | kMenuHotkeyRuns, steps);
        ASSERT_TRUE(r.value.has_value());
        EXPECT_EQ(menu.nCurRow, c.row);
        EXPECT_TRUE(Ran().empty()) << "choose-only never runs a row";
    }
}

// Unlike a key that belongs to no row, Enter and the leave key do not touch nCurRow, so it still
// names row 3.
TEST_F(MenuRun, RunKeysAndLeaveKeyLeaveTheLastHitAlone) {
    RunMenu(0, {"key U", "key ENTER", "key ESC"});
    EXPECT_EQ(menu.nCurRow, 3);
    EXPECT_EQ(Ran(), std::vector<int>{3});
}

TEST_F(MenuRun, KeepResultsFlagKeepsMarksAndResultsAcrossRuns) {
    Returns()[0] = 0;
    RunMenu(kMenuHotkeyRuns, {"key Y", "key Z", "key ESC"});
    ASSERT_EQ(results[0].bDone, 1);
    // Planted by hand in a row that is never run, so only clearing the array can change it.
    results[3].nRuns = 7;
    auto r = RunMenu(kMenuHotkeyRuns | kMenuKeepResults, {"key ESC"});
    EXPECT_EQ(r.value, 0); // the failure of the earlier run still counts
    EXPECT_EQ(results[3].nRuns, 7);
    r = RunMenu(kMenuHotkeyRuns, {"key ESC"});
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(results[3].nRuns, 0); // clearing the array clears the statistics too
}

TEST_F(MenuRun, EnginesOwnArrayIsNotLeftBehind) {
    supplyResults = false;
    auto r = RunMenu(kMenuHotkeyRuns, {"key Y", "key ESC"});
    EXPECT_EQ(r.value, 1);
    // The engine's own array serves one run only; a pointer to it left in the menu would be taken
    // for a caller's array.
    EXPECT_EQ(menu.pResults, nullptr);
}

TEST_F(MenuRun, TapMarksARowButNeverRunsIt) {
    bool marked = false;
    RunMenu(kMenuHotkeyRuns,
            {"tap 40 30", [&](sim::Device &) { marked = Inverted(0); }, "key ESC"});
    EXPECT_TRUE(marked);
    EXPECT_EQ(results[0].bMarked, 1);
    EXPECT_TRUE(Ran().empty());
}

// The last row acts on the rows above it: the first P brings rows 0 to 3 to marked, and the second
// clears them. Its own cell never stays inverted.
TEST_F(MenuRun, SelectAllRowMarksOthersAndUnmarksOnlyMarkedOnes) {
    bool lastInverted = true;
    int marksAfterFirst = 0;
    RunMenu(kMenuSelectAll,
            {"key Z", // row 1 marked by hand
             "key P", // select all: rows 0, 2, 3 get marked, row 1 stays marked
             [&](sim::Device &) {
                 for (int i = 0; i < 4; ++i)
                     marksAfterFirst += results[i].bMarked;
                 lastInverted = Inverted(4);
             },
             "key P", "key ESC"});
    EXPECT_EQ(marksAfterFirst, 4);
    EXPECT_FALSE(lastInverted);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].bMarked, 0);
    }
}

TEST_F(MenuRun, SelectAllRowNeverGetsAVerdict) {
    bool marked = true;
    RunMenu(kMenuSelectAll | kMenuHotkeyRuns,
            {"key P", [&](sim::Device &) { marked = Item("OK") != nullptr; }, "key ESC"});
    // The row counts as done although no mark is drawn for it.
    EXPECT_TRUE(results[4].bDone);
    EXPECT_FALSE(marked);
}

TEST_F(MenuRun, SingleChoiceLeavesOnlyTheLatestRowMarked) {
    RunMenu(kMenuSingleChoice, {"key Y", "key 3", "key ESC"});
    EXPECT_EQ(results[0].bMarked, 0);
    EXPECT_EQ(results[2].bMarked, 1);
}

TEST_F(MenuRun, SecondKeyEntryKindEndsTheWalk) {
    // In the first event the walk stops at other:Y, before Z is reached. In the second, U marks
    // row 3 and the walk stops before the last Y, so row 0 stays unmarked.
    RunMenu(0, {"keyevent other:Y press:Z", "keyevent press:U other:Y press:Y", "key ESC"});
    EXPECT_EQ(results[0].bMarked, 0);
    EXPECT_EQ(results[1].bMarked, 0);
    EXPECT_EQ(results[3].bMarked, 1);
}

TEST_F(MenuRun, TwoPressesInOneEventAreBothTaken) {
    RunMenu(0, {"keyevent press:Y press:3", "key ESC"});
    EXPECT_EQ(results[0].bMarked, 1);
    EXPECT_EQ(results[2].bMarked, 1);
}

// An event may claim up to 255 entries while the record holds 8: walks stop at the record's
// end (a walk past it reads beyond the 124-byte record, which the sanitizer reports).
TEST_F(MenuRun, OverlongEventsAreWalkedOnlyToTheRecordsEnd) {
    // Both events aim at row 0: Y is its hotkey and the point 40,30 lies in its cell. 12 and 20
    // entries are each more than the record's 8.
    std::string keys = "keyevent", pens = "penevent";
    for (int i = 0; i < 12; ++i)
        keys += " press:Y";
    for (int i = 0; i < 20; ++i)
        pens += " up:40,30";
    RunMenu(0, {keys, pens, "key ESC"});
    EXPECT_EQ(results[0].bMarked, 0); // 8 toggles by the keys, 8 by the pen lifts
}

// With no rows, P must not turn into a row before the first, and a menu without any failure
// reports 1.
TEST_F(MenuRun, EmptyMenuHitsNothingAndLeavesPassed) {
    MenuTable empty({});
    auto r = Run(
        [&] {
            DgMenuInit(&menu, "&EMPTY", empty.items(), 0);
            return DgMenuRun(&menu);
        },
        {"key P", "key Y", "key ENTER", "tap 40 30", "key ESC"});
    EXPECT_EQ(r.value, 1);
}

TEST_F(MenuRun, SerialLineIsDrawnOneRowAboveTheBottom) {
    RunMenu(kMenuSerialLine, {[&](sim::Device &d) {
                                  // 240 - 20 = 220: the line is black at that height and the pixel
                                  // below it is white again.
                                  EXPECT_EQ(d.lcd.pixel(100, 220), 0u);
                                  EXPECT_EQ(d.lcd.pixel(100, 221), 0xFFFFFFu);
                              },
                              "key ESC"});
}

} // namespace
