// Menu engine: initialisation, row numbering, row cells, the pen hit test and hotkeys.
#include <string>

#include "main/main_menu.h"
#include "shell/menu.h"
#include "support/menu_table.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::MenuTable;

class MenuGeometry : public dgtest::SimTest {
  protected:
    DgMenu menu{};
    DgItemResult results[kMenuMaxRows]{};
    void Init(const MenuTable &t, unsigned flags) {
        DgMenuInit(&menu, "&TITLE", t.items(), flags);
        menu.pResults = results;
    }
};

std::vector<std::string> Rows(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back("?.ROW" + std::to_string(i));
    return v;
}

TEST_F(MenuGeometry, InitSetsDefaultsAndDropsTheTitleMarker) {
    MenuTable t(Rows(3));
    DgMenuInit(&menu, "&0123456789012345678901234567890123456789", t.items(), 0x1FFFF);
    EXPECT_EQ(menu.nRight, 319);
    EXPECT_EQ(menu.nBottom, 239);
    EXPECT_EQ(menu.nRowCount, 3);
    EXPECT_EQ(menu.nFlags, 0xFFFFu); // 16 flag bits
    EXPECT_EQ(menu.nRowHeight, 20);
    EXPECT_EQ(menu.nFirstLine, 1);
    EXPECT_EQ(menu.nLastLine, 10); // 240 / 20 - 1, less one for the serial line (0x4 is set)
    EXPECT_STREQ(menu.szTitle, "0123456789012345678901234567890");
    EXPECT_EQ(menu.pResults, nullptr);
}

TEST_F(MenuGeometry, RowCountNeverExceedsTheResultsArray) {
    MenuTable t(Rows(40));
    DgMenuInit(&menu, "&T", t.items(), 0);
    EXPECT_EQ(menu.nRowCount, kMenuMaxRows);
}

TEST_F(MenuGeometry, QuestionMarksAreNumberedByRowAndKeepTheirCharacter) {
    MenuTable t(Rows(19));
    EXPECT_EQ(DgMenuCountRows(t.items()), 19);
    const struct {
        int row;
        char expect;
    } cases[] = {{0, '1'}, {8, '9'}, {9, 'A'}, {18, 'J'}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(t.label(c.row)[0], c.expect);
        EXPECT_EQ(DgRowChar(c.row), c.expect);
    }
    // Counted again at other positions, a numbered label keeps its first character.
    DgMenuItem shifted[] = {t.items()[18], t.items()[0], t.items()[19]};
    DgMenuCountRows(shifted);
    EXPECT_EQ(shifted[0].pszLabel[0], 'J');
}

TEST_F(MenuGeometry, RowTextNumbersAndTruncates) {
    char buf[8];
    DgRowText(buf, "?.MEMORY TEST", 9, sizeof buf);
    EXPECT_STREQ(buf, "A.MEMOR");
    DgRowText(buf, "X?", 2, sizeof buf);
    EXPECT_STREQ(buf, "X?");
}

TEST_F(MenuGeometry, TwoColumnCellsContinueAtTheTopOfTheRightColumn) {
    MenuTable t(Rows(10));
    Init(t, kMenuTwoColumns | kMenuSerialLine);
    menu.nFirstLine = 4; // 7 slots per column, as the main menu
    const struct {
        int row;
        DgRect cell;
    } cases[] = {
        {0, {0, 80, 159, 100}},
        {6, {0, 200, 159, 220}},
        {7, {159, 80, 318, 100}},
        {9, {159, 120, 318, 140}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        DgRect r;
        DgMenuRowRect(&menu, c.row, &r);
        EXPECT_EQ(r.x0, c.cell.x0);
        EXPECT_EQ(r.y0, c.cell.y0);
        EXPECT_EQ(r.x1, c.cell.x1);
        EXPECT_EQ(r.y1, c.cell.y1);
    }
}

TEST_F(MenuGeometry, OneColumnCellsSpanTheWidthAndObeyALaterRowHeight) {
    MenuTable t(Rows(3));
    Init(t, 0);
    menu.nRowHeight = 30; // changed after init: the geometry follows
    DgRect r;
    DgMenuRowRect(&menu, 2, &r);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 319);
    EXPECT_EQ(r.y0, 90);
    EXPECT_EQ(menu.nLastLine, 7);
}

TEST_F(MenuGeometry, HitTestOfSingleLifts) {
    MenuTable t(Rows(10));
    Init(t, kMenuTwoColumns | kMenuSerialLine);
    menu.nFirstLine = 4;
    const struct {
        int x, y;
        uint16_t row;
        const char *what;
    } cases[] = {
        {40, 90, 0, "first row"},
        {200, 90, 7, "top of the right column"},
        {200, 130, 9, "last row"},
        {200, 150, kNoRow, "right column past the last row"},
        {40, 79, kNoRow, "information lines"},
        {40, 80, kNoRow, "bottom edge of the head area is inclusive"},
        {40, 225, kNoRow, "serial-number line"},
        {40, 219, 6, "just above the serial-number line"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DgMenuHitTest(&menu, c.x, c.y), c.row);
    }
}

TEST_F(MenuGeometry, OneColumnMenuMapsTheRightHalfToLaterRows) {
    MenuTable t(Rows(14));
    Init(t, 0); // lines 1..11 hold rows: 11 slots
    int slots = menu.nLastLine - menu.nFirstLine + 1;
    ASSERT_EQ(slots, 11);
    EXPECT_EQ(DgMenuHitTest(&menu, 250, 30), 11);     // slots + line 0
    EXPECT_EQ(DgMenuHitTest(&menu, 250, 90), kNoRow); // would be row 14: not there
}

TEST_F(MenuGeometry, LaterQueuedLiftDecidesTheRow) {
    MenuTable t(Rows(10));
    Init(t, kMenuTwoColumns);
    // A lift in row 0's cell, then a second queued lift outside the cell: no row.
    dev.input.push(sim::Input::PenGroup({{kEntryPenLift, 300, 200, 0}}));
    EXPECT_EQ(DgMenuHitTest(&menu, 40, 30), kNoRow);
    // Queued lift back inside the cell: the row counts.
    dev.input.push(sim::Input::PenGroup({{kEntryPenLift, 60, 35, 0}}));
    EXPECT_EQ(DgMenuHitTest(&menu, 40, 30), 0);
}

TEST_F(MenuGeometry, HotkeysFollowRowPositions) {
    MenuTable t(Rows(16));
    Init(t, 0);
    const struct {
        int key;
        uint16_t row;
    } cases[] = {{'Y', 0},  {'Z', 1},  {'3', 2},  {'U', 3},      {'S', 8},  {'A', 9},
                 {'E', 13}, {'0', 14}, {'P', 15}, {'F', kNoRow}, {0x159, 0} /* low 8 bits */};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(DgMenuHotkeyRow(&menu, c.key), c.row);
    }
}

TEST_F(MenuGeometry, HotkeysOfShortAndEmptyMenus) {
    MenuTable three(Rows(3));
    Init(three, 0);
    EXPECT_EQ(DgMenuHotkeyRow(&menu, 'U'), kNoRow); // row 3 does not exist
    EXPECT_EQ(DgMenuHotkeyRow(&menu, 'P'), 2);
    MenuTable none({});
    Init(none, 0);
    EXPECT_EQ(DgMenuHotkeyRow(&menu, 'P'), kNoRow);
}

} // namespace

namespace {

// Mended fault: on screens 100 to 119 pixels high the main menu's layout (first row at line
// 4, a serial line, two columns) had no row slot and divided by zero; at 60, rows went left
// of the screen. Each height gets cells on or right of x 0, and the real main menu draws.
TEST(MenuGeometryShortScreens, EveryHeightLaysOutWithoutDividingByZero) {
    for (int height : {16, 39, 60, 99, 100, 110, 119, 120, 240}) {
        SCOPED_TRACE(height);
        sim::Device dev;
        sim::DeviceScope scope(dev);
        ASSERT_EQ(dev.registry.set("screen.height", std::to_string(height)), "");
        MenuTable t(Rows(12));
        DgMenu menu{};
        DgMenuInit(&menu, "&MAIN", t.items(), kMenuTwoColumns | kMenuSerialLine);
        menu.nFirstLine = 4;
        for (int row = 0; row < menu.nRowCount; ++row) {
            DgRect r;
            DgMenuRowRect(&menu, row, &r);
            EXPECT_GE(r.x0, 0) << "row " << row;
            EXPECT_LE(r.x0, r.x1) << "row " << row;
            EXPECT_LT(r.y0, r.y1) << "row " << row;
        }
        EXPECT_EQ(DgMenuHitTest(&menu, 10, height - 1), kNoRow);
        auto run = dgtest::RunApp(dev, DgMainMenu, {"key DOWN", "tap 10 10"});
        EXPECT_NE(run.stop, sim::Stop::Hung);
    }
}

} // namespace
