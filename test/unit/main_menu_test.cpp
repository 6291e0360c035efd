// Start-up and the main menu.
#include <algorithm>
#include <cstring>

#include "production/nand.h"
#include "shell/input.h"
#include "shell/main_menu.h"
#include "support/sim_fixture.h"

namespace {

class MainMenu : public dgtest::SimTest {};

TEST_F(MainMenu, ShortModelName) {
    // The last seven characters are dropped and at most eight are left in these cases: 14
    // characters give 7, 10 give 3, 8 give 1. Names of seven or fewer give an empty string.
    const struct {
        const char *model, *shortName;
    } cases[] = {
        {"K51ABCD1234567", "K51ABCD"},
        {"ABCDEFGHIJKLMNO", "ABCDEFGH"},
        {"ABCDEFGHIJ", "ABC"},
        {"ABCDEFGH", "A"},
        {"ABCDEFG", ""},
        {"AB", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        Set("model_name", c.model);
        char out[16];
        // Filling the buffer first makes a missing terminator or an untouched buffer show, above
        // all in the cases that expect an empty string.
        std::memset(out, 'X', sizeof out);
        DgModelName(out);
        EXPECT_STREQ(out, c.shortName);
    }
}

TEST_F(MainMenu, ShellInitPreparesTheDevice) {
    dev.logCalls = true;
    // A mode other than 0 is set so that the check for 0 at the end proves that DgShellInit resets
    // it.
    DgSetRunMode(1);
    DgShellInit();
    std::vector<std::string> expect = {"SetSystemVariable(7,2,0)",
                                       "SetSystemVariable(16,1,1)",
                                       "SetSystemVariable(3,218,218)",
                                       "SetAutoPowerOff(0,1)",
                                       "rgbSetBkColor(16777215)",
                                       "rgbSetColor(0)",
                                       "SetCursorType(0)",
                                       "SetFontType(16)",
                                       "ClearScreen(0)",
                                       "ClearAllEvents"};
    // After the font and before the screen is cleared, the boot version is read from the
    // last page of the boot area.
    auto font = std::find(dev.calls.begin(), dev.calls.end(), "SetFontType(16)");
    auto clear = std::find(dev.calls.begin(), dev.calls.end(), "ClearScreen(0)");
    // Must hold before font + 1 is formed below, since stepping past end() is undefined.
    ASSERT_TRUE(font != dev.calls.end() && clear != dev.calls.end());
    // The boot read is copied out before the erase, which invalidates both iterators. What remains
    // in the log can then be compared as one exact sequence, while the read is checked only for
    // its first call and its single read of page 127.
    std::vector<std::string> bootRead(font + 1, clear);
    dev.calls.erase(font + 1, clear);
    EXPECT_EQ(dev.calls, expect);
    ASSERT_FALSE(bootRead.empty());
    EXPECT_EQ(bootRead.front(), "nand_get_params(0)");
    EXPECT_EQ(std::count(bootRead.begin(), bootRead.end(), "nand_read_page(0,127,1)"), 1);
    EXPECT_EQ(std::string(DgGetBootVersion()->szBootVer), "V1.00");
    EXPECT_EQ(DgGetRunMode(), 0u);
}

TEST_F(MainMenu, MainClearsVariable71FirstAndShowsTheMenu) {
    // A value other than 0 gives the clearing call something to clear.
    Set("sysvar.71", "5");
    dev.logCalls = true;
    auto r = Run([] { return DgMain(0, 0, 0); });
    EXPECT_FALSE(r.value.has_value()); // never returns
    ASSERT_FALSE(dev.calls.empty());
    EXPECT_EQ(dev.calls.front(), "SetSystemVariable(71,2,0)");
    EXPECT_TRUE(Shows("SIM-K51- DIAGNOSTIC"));
}

TEST_F(MainMenu, TitleAndTenRowsInTwoColumns) {
    Set("model_name", "ABCDEFGHIJ");
    Run([] { return DgMainMenu(); });
    EXPECT_TRUE(Shows("ABC DIAGNOSTIC"));
    // A sample from both columns: rows 1 to 7 start at x 3 and rows 8 to A at x 162. Rows are 20
    // pixels apart, so row 7 is at 82 + 6*20 = 202 and row A at 82 + 2*20 = 122.
    const struct {
        const char *label;
        int x, y;
    } rows[] = {
        {"1.L/B TEST", 3, 82},
        {"7.USB TEST", 3, 202},
        {"8.TP FW Refresh ", 162, 82},
        {"A.Version Info", 162, 122},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        bool found = false;
        // Text and top left corner must match in the same entry, so a label drawn in the wrong
        // place does not count. The blank at the end of row 8's label is part of the match.
        for (const auto &t : dev.lcd.texts())
            if (t.text == row.label && t.x0 == row.x && t.y0 == row.y) found = true;
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(dev.lcd.pixel(10, 10), 0xFFFFFFu ^ 0xFFFFFFu) << "inverted title bar";
    // Beside row 4's short label: row 3's settings text covers the divider where it runs on.
    EXPECT_EQ(dev.lcd.pixel(160, 170), 0u) << "column divider";
}

TEST_F(MainMenu, LeavingRebuildsTheMenuWithMarksCleared) {
    // Both flags start at the value that fails, so a step that was not reached cannot pass for a
    // good result.
    bool markedBefore = false, markedAfter = true;
    // The steps run in order: strings are input, functions look at the device between them. The
    // tap at y 130 falls in row 3, whose text starts at 82 + 2*20 = 122, and a black pixel at
    // (3,121) is taken as its mark.
    Run([] { return DgMain(0, 0, 0); },
        {"tap 40 130", [&](sim::Device &d) { markedBefore = d.lcd.pixel(3, 121) == 0; }, "key ESC",
         [&](sim::Device &d) { markedAfter = d.lcd.pixel(3, 121) == 0; }});
    EXPECT_TRUE(markedBefore);
    EXPECT_FALSE(markedAfter);
    EXPECT_TRUE(Shows("1.L/B TEST"));
}

TEST_F(MainMenu, EntryPassesThreeValuesOnlyWithFourArguments) {
    Set("program.path", "C:\\X\\Y.EXE");
    dev.logCalls = true;
    uint32_t a = 1, b = 2, c = 3;
    char p0[] = "C:\\DIAG.EXE";
    // The three arguments after the program name are not text but pointers to 32-bit values,
    // passed through the char * type of argv.
    char *argv[] = {p0, reinterpret_cast<char *>(&a), reinterpret_cast<char *>(&b),
                    reinterpret_cast<char *>(&c)};
    Run([&] { return DgEntry(4, argv); });
    EXPECT_TRUE(CallsOf("GetCurrentPathA").empty());
    // Empties the log so that the count after the second entry covers that run alone.
    dev.calls.clear();
    Run([&] { return DgEntry(1, argv); });
    EXPECT_EQ(CallsOf("GetCurrentPathA").size(), 1u);
}

} // namespace
