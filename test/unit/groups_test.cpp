// The test groups: their titles, rows and layouts, the card row that two removable drives
// add (before the select-all row, released after the run), the SRAM menu behind the
// evaluation list's RAM row, the flash utility's result and the memory test list.
#include <algorithm>

#include "menus/groups.h"
#include "platform/sdklib.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::Step;

// Opens the real menus on a simulated device and judges them by what they leave behind: text items
// and their positions, single pixels, logged calls, heap state and the returned value. Run without
// steps leaves a menu waiting for the operator, so its first screen can be read. Run with steps
// feeds keys and taps in order, and lambdas placed between them inspect the screen at that moment.
// Most cases share the fixture's device, so a fault or call log is set anew for each case, while
// the drive test builds a fresh device each time.
class Groups : public dgtest::SimTest {
  protected:
    // Matches the whole string, not a part of it. The result is null when no item matches, so
    // callers that need its position assert on it first.
    const sim::TextItem *Text(const std::string &s) const {
        for (const sim::TextItem &t : dev.lcd.texts())
            if (t.text == s) return &t;
        return nullptr;
    }
    // Rightmost pixels of a row cell are blank unless the row is marked (inverted).
    bool Inverted(int x, int y) const { return dev.lcd.pixel(x, y) == 0x000000u; }
};

TEST_F(Groups, EachGroupShowsItsTitleAndRows) {
    const struct {
        int32_t (*open)();
        std::vector<std::string> texts;
    } cases[] = {
        {DgLbTestMenu, {"L/B TEST", "1.Main LCD", "2.LCM", "P.PRESET"}},
        {DgMbTestMenu,
         {"M/B TEST", "1.Main LCD", "2.Key", "3.Adapter IN", "4.Battery", "5.Tablet", "6.RTC",
          "7.LED", "8.USB host test", "9.Micro SD", "P.PRESET"}},
        {DgFaTestMenu,
         {"F/A TEST", "1.MEM", "2.LCD", "3.KeyBoard", "4.TABLET", "5.RTC", "6.LED",
          "7.USB host test", "8.USB S/N", "9.Micro SD", "P.PRESET"}},
        {DgFlashUtilityMenu,
         {"FLASH UTILITY", "1.Boot&Bios CheckSum", "2.N-Flash INFO", "3.Format Disk C"}},
        {DgEvaluationMenu,
         {"EVALUATION", "1.TABLET", "2.ROM", "3.RAM", "4.CHK BAD FLASH", "5.CPU/CAL", "6.LCD",
          "7.KEY", "8.RTC", "9.USB", "A.BATTERY", "B.BKLED", "C.LED", "D.TEMPERATURE", "E.HUMIDITY",
          "F.Micro SD"}},
        {DgSramTestMenu, {"SRAM TEST", "1.  00H", "2.  55H", "3.  AAH", "4.  FFH", "5. FULL TEST"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts[0]);
        auto r = Run(c.open);
        EXPECT_FALSE(r.value.has_value()); // waits for the operator
        for (const std::string &t : c.texts)
            EXPECT_NE(Text(t), nullptr) << t << "\n" << dev.lcd.describe();
    }
    EXPECT_FALSE(Shows("P.PRESET") && Shows("EVALUATION")); // no select-all row there
}

TEST_F(Groups, LayoutsFollowEachGroupsSettings) {
    const struct {
        int32_t (*open)();
        const char *row;
        int x, y;
    } cases[] = {
        {DgLbTestMenu, "2.LCM", 3, 62},        // row height 30
        {DgMbTestMenu, "1.Main LCD", 3, 62},   // rows from line 3
        {DgMbTestMenu, "9.Micro SD", 162, 62}, // 8 slots: the card row heads column 2
        {DgMbTestMenu, "P.PRESET", 162, 82},   // and the select-all row follows it
        {DgFaTestMenu, "1.MEM", 3, 24},        // row height 22
        {DgFaTestMenu, "9.Micro SD", 162, 24},  {DgFlashUtilityMenu, "3.Format Disk C", 3, 62},
        {DgEvaluationMenu, "B.BKLED", 162, 22}, // 10 slots
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        Run(c.open);
        const sim::TextItem *t = Text(c.row);
        ASSERT_NE(t, nullptr) << dev.lcd.describe();
        EXPECT_EQ(t->x0, c.x);
        EXPECT_EQ(t->y0, c.y);
    }
}

TEST_F(Groups, CardRowNeedsTwoRemovableDrives) {
    const struct {
        std::vector<std::pair<const char *, const char *>> drives;
        uint16_t removable;
    } cases[] = {
        {{}, 2},                    // A and B
        {{{"drive.B", "none"}}, 1}, // one slot
        {{{"drive.A", "fixed"}, {"drive.B", "none"}}, 0},
        {{{"drive.A", "none"},
          {"drive.B", "none"},
          {"drive.D", "removable"},
          {"drive.Z", "removable"}},
         2},
        {{{"drive.C", "removable"}}, 3},
    };
    for (const auto &c : cases) {
        // A new device per case keeps one case's drive letters from leaking into the next. The
        // cases rely on the defaults: with nothing set A and B count as removable, so making C
        // removable as well gives 3.
        sim::Device fresh;
        sim::DeviceScope scope(fresh);
        for (const auto &[k, v] : c.drives)
            ASSERT_EQ(fresh.registry.set(k, v), "");
        fresh.logCalls = true;
        SCOPED_TRACE(c.removable);
        EXPECT_EQ(DgCountRemovableDrives(), c.removable);
        std::vector<std::string> asked;
        for (const std::string &call : fresh.calls)
            if (call.rfind("_GetDriverType", 0) == 0) asked.push_back(call);
        // All 26 letters must be asked, even after two removable drives are found or where no
        // drive exists. The case with D and Z would miss a drive if the scan stopped early. The
        // size is asserted first so that front and back can be read.
        ASSERT_EQ(asked.size(), 26u);
        EXPECT_EQ(asked.front(), "_GetDriverType(\"A:\")");
        EXPECT_EQ(asked.back(), "_GetDriverType(\"Z:\")");
        // Drops the calls made while counting, so the allocations found below belong to the menu
        // alone.
        fresh.calls.clear();
        dgtest::RunApp(fresh, DgMbTestMenu);
        EXPECT_EQ(fresh.lcd.showsText("Micro SD"), c.removable >= 2);
        EXPECT_TRUE(fresh.lcd.showsText("P.PRESET"));
        size_t allocs = std::count_if(fresh.calls.begin(), fresh.calls.end(),
                                      [](auto &s) { return s.rfind("lmalloc", 0) == 0; });
        // The card row needs a merged row table, which takes one allocation. With fewer than two
        // removable drives the menu must open without allocating. The menu is still waiting here,
        // so this sees the allocation and not its release.
        EXPECT_EQ(allocs, c.removable >= 2 ? 1u : 0u);
    }
}

TEST_F(Groups, PresetSelectsEveryRowAboveItTheCardRowIncluded) {
    // M/B cells: rows 0..7 in the left column from y 60, the card row and P.PRESET on the right.
    auto r = Run(DgMbTestMenu, {"key P",
                                [this](sim::Device &) {
                                    // x 156 is near the right edge of the left column and 61 + 20
                                    // * row is one pixel inside each cell, so row 7 is probed at y
                                    // 201. Text does not reach there, so black means the cell is
                                    // inverted.
                                    for (int row = 0; row < 8; ++row)
                                        EXPECT_TRUE(Inverted(156, 61 + 20 * row)) << row;
                                    EXPECT_TRUE(Inverted(315, 61)) << "card row";
                                    EXPECT_FALSE(Inverted(315, 81))
                                        << "the select-all row is never inverted";
                                },
                                "key P",
                                [this](sim::Device &) {
                                    // A second P clears the selection again, on the card row as
                                    // well as on the ordinary rows.
                                    EXPECT_FALSE(Inverted(156, 61));
                                    EXPECT_FALSE(Inverted(315, 61));
                                },
                                "key ESC"});
    EXPECT_EQ(r.value, 1);
    // This can only be checked after ESC has ended the menu, since the table must live as long as
    // its rows are shown. The bad-free count would catch a table released twice or a release of
    // something never allocated.
    EXPECT_EQ(dev.heap.liveBlocks(), 0u); // the merged table was released
    EXPECT_EQ(dev.heap.badFrees(), 0u);
}

TEST_F(Groups, SramMenuRunsItsRowsByHotkey) {
    const struct {
        const char *fault;
        const char *mark;
        int expect;
    } cases[] = {
        {"none", "OK", 1},
        {"0x30000400-0x30400000:0xFF00=0xFF00", "NG", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        Set("fault.ram_stuck", c.fault);
        // The steps go down into the SRAM menu, run a test there, and come back up one ESC at a
        // time. The mark is checked on both levels, because the inner menu's verdict must also
        // appear on the evaluation list.
        auto r = Run(DgEvaluationMenu, {"key 3", "key ENTER", "key V",
                                        [&](sim::Device &) {
                                            EXPECT_TRUE(Shows("5. FULL TEST"));
                                            const sim::TextItem *t = Text(c.mark);
                                            ASSERT_NE(t, nullptr) << dev.lcd.describe();
                                            // Row 4 counts from 0, so the mark belongs to the
                                            // fifth row, "5. FULL TEST".
                                            EXPECT_EQ(t->y0,
                                                      101); // beside row 4, at y = (1 + 4) * 20 + 1
                                        },
                                        "key ESC",
                                        [&](sim::Device &) {
                                            EXPECT_TRUE(Shows("EVALUATION"));
                                            EXPECT_NE(Text(c.mark), nullptr) << dev.lcd.describe();
                                        },
                                        "key ESC"});
        // The inner result passes through both menus: one failed SRAM test turns the evaluation
        // list's own return value to 0.
        EXPECT_EQ(r.value, c.expect);
        // Must hold after a failed test too, so an early exit on a bad cell may not leave the CPU
        // masked.
        EXPECT_FALSE(dev.cpu.masked());
    }
}

TEST_F(Groups, FlashUtilityAlwaysReportsOne) {
    // "3.Format Disk C" fails (no disk test in this build, or a format that fails).
    auto r = Run(DgFlashUtilityMenu, {"key 3", "key ENTER", "key ESC"});
    // A failed row makes the evaluation list return 0, but this menu's return value does not carry
    // its rows' verdicts.
    EXPECT_EQ(r.value, 1);
}

TEST_F(Groups, MemoryTestListShowsEveryVerdict) {
    const struct {
        const char *fault;
        const char *sdram;
    } cases[] = {
        {"none", "OK"},
        {"0x3001A2C4-0x3001A2C6:0x00FF=0x00AA", "NG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        Set("fault.ram_stuck", c.fault);
        // The size checks below expect exact numbers of calls, so the first case's calls must be
        // gone before the second runs.
        dev.calls.clear();
        dev.logCalls = true;
        int32_t ok = DgMemoryTestList();
        // The verdicts as written (a check may draw over the list while it runs).
        std::vector<std::string> verdicts;
        // x 240 is the verdict column. Cutting at the closing quote leaves, for example,
        // WriteAlignString(240,120,"OK without its end quote, which is why the expected text below
        // has none either.
        for (const std::string &call : CallsOf("WriteAlignString(240,"))
            verdicts.push_back(call.substr(0, call.find("\",")));
        ASSERT_EQ(verdicts.size(), 5u);
        // Verdicts must be written from top to bottom at y 40, 60, 80, 100 and 120. SDRAM is the
        // fifth, so its verdict shares y 120 with its label.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(verdicts[i].rfind("WriteAlignString(240," + std::to_string(40 + 20 * i), 0),
                      0u);
        EXPECT_EQ(verdicts[4], std::string("WriteAlignString(240,120,\"") + c.sdram);
        EXPECT_EQ(CallsOf("WriteAlignString(160,20,\"Memory Test...\"").size(), 1u);
        EXPECT_EQ(CallsOf("WriteAlignString(32,120,\"SDRAM\"").size(), 1u);
        if (std::string(c.sdram) == "NG") {
            EXPECT_EQ(ok, 0);
            // The reported address must be the first one in the fault's range.
            EXPECT_TRUE(Shows("Error Address: 3001A2C4H"));
        }
        EXPECT_NE(std::find(dev.trace.begin(), dev.trace.end(), "enter"), dev.trace.end());
    }
}

TEST_F(Groups, TabletRowPassesAtTheFirstTouch) {
    auto r = Run(DgTabletTouchWait, {"key A", "key ENTER", "tap 10 10"});
    EXPECT_EQ(r.value, 1);
    // Had either key ended the wait, fewer than three steps would have been used, so the count
    // shows that the tap did it.
    EXPECT_EQ(r.stepsUsed, 3); // keys do not end it
    EXPECT_TRUE(Shows("Tablet Test"));
}

} // namespace
