// The simulated LCD: drawing calls, text placement and the text layer scripts read.
#include "platform/sdklib.h"
#include "support/sim_fixture.h"

namespace {

// Draws through the device's C calls, then checks the simulated LCD behind them in two ways: the
// pixel buffer, and the list of texts that scripts search. Both must agree after clearing,
// filling, inverting and overwriting. Colours, font and screen contents persist from call to call
// within a test, so most tests clear the screen first and set a colour or font before the drawing
// that uses it.
class SimLcd : public dgtest::SimTest {};

// The calls return the last valid coordinate, not the size: a width of 320 gives 319. A size
// changed through the registry shows in the very next call.
TEST_F(SimLcd, ScreenSizeFollowsTheProfile) {
    EXPECT_EQ(GetMaxScrX(), 319);
    EXPECT_EQ(GetMaxScrY(), 239);
    Set("screen.width", "240");
    Set("screen.height", "321");
    EXPECT_EQ(GetMaxScrX(), 239);
    EXPECT_EQ(GetMaxScrY(), 320);
}

// The first call of each setter also pins the starting state: black drawing colour, white
// background, font 16, cursor type 0.
TEST_F(SimLcd, SettersReturnThePreviousValue) {
    EXPECT_EQ(rgbSetColor(0x123456), 0u);
    EXPECT_EQ(rgbSetColor(0), 0x123456u);
    EXPECT_EQ(rgbSetBkColor(0x00FF00), 0xFFFFFFu);
    EXPECT_EQ(rgbGetBkColor(), 0x00FF00u);
    EXPECT_EQ(SetFontType(17), 16);
    EXPECT_EQ(SetFontType(16), 17);
    EXPECT_EQ(SetCursorType(2), 0);
}

TEST_F(SimLcd, ClearScreenUsesBackgroundOrForeground) {
    rgbSetBkColor(0x0000FF);
    rgbSetColor(0xFF0000);
    ClearScreen(0);
    EXPECT_EQ(dev.lcd.pixel(5, 5), 0x0000FFu);
    ClearScreen(1);
    EXPECT_EQ(dev.lcd.pixel(5, 5), 0xFF0000u);
}

TEST_F(SimLcd, RectanglesAreInclusive) {
    ClearScreen(0);
    // Both corners belong to the area, so this fills 3 by 2 pixels: columns 10 to 12, rows 10 and
    // 11.
    FillRect(10, 10, 12, 11, 0);
    EXPECT_EQ(dev.lcd.pixel(12, 11), 0u);
    EXPECT_EQ(dev.lcd.pixel(13, 11), 0xFFFFFFu);
    EXPECT_EQ(dev.lcd.pixel(12, 12), 0xFFFFFFu);
    DrawRect(0, 0, 319, 239, 0);
    EXPECT_EQ(dev.lcd.pixel(319, 239), 0u);
    EXPECT_EQ(dev.lcd.pixel(1, 1), 0xFFFFFFu);
    // A last argument of 0 fills with the background colour here, as in ClearScreen(0).
    ClearSetArea(0, 0, 319, 239, 0);
    EXPECT_EQ(dev.lcd.pixel(319, 239), 0xFFFFFFu);
    FillRect(-50, -50, 400, 5, 0); // clipped, not a crash
    EXPECT_EQ(dev.lcd.pixel(319, 5), 0u);
}

TEST_F(SimLcd, InvertingTwiceRestores) {
    ClearScreen(0);
    // The three 8-pixel glyphs take columns 10 to 33, wholly inside the inverted area, so the text
    // entry's flag flips along with the pixels.
    WriteAlignString(10, 10, "ABC", 100, 0, 0x200);
    std::vector<uint32_t> before = dev.lcd.pixels();
    InverseSetArea(5, 5, 60, 40);
    EXPECT_NE(dev.lcd.pixels(), before);
    EXPECT_TRUE(dev.lcd.texts().front().inverted);
    InverseSetArea(5, 5, 60, 40);
    EXPECT_EQ(dev.lcd.pixels(), before);
    EXPECT_FALSE(dev.lcd.texts().front().inverted);
}

TEST_F(SimLcd, WriteAlignStringPlacesTextAndReturnsTheXPastIt) {
    ClearScreen(0);
    const struct {
        int x, width, align;
        const char *text;
        int x0, result;
    } cases[] = {
        {10, 100, 0, "ABCD", 10, 42},    // 8-pixel glyphs
        {160, 319, 2, "ABCD", 144, 176}, // centred on x
        {10, 20, 0, "ABCDEF", 10, 26},   // two whole glyphs fit in 20 pixels
    };
    // The result is the start plus the width of the glyphs shown: 10 + 4 * 8 = 42. Centred, the 32
    // pixels start at 160 - 16 = 144 and end before 176.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ClearScreen(0);
        EXPECT_EQ(WriteAlignString(static_cast<int16_t>(c.x), 50, c.text,
                                   static_cast<int16_t>(c.width), static_cast<uint16_t>(c.align),
                                   0x200),
                  c.result);
        ASSERT_EQ(dev.lcd.texts().size(), 1u);
        EXPECT_EQ(dev.lcd.texts()[0].x0, c.x0);
    }
}

TEST_F(SimLcd, CentredTextWiderThanItsBoxLosesOnlyEdgePixels) {
    SetFontType(17); // 6-pixel glyphs: 30 pixels of text in a 28-pixel key box
    ClearScreen(0);
    // The box spans columns 86 to 113 and the text 85 to 114, so one column is cut at each side.
    // All five glyphs still count as shown, and the result is the box's end, 100 + 14 = 114, not
    // the text's.
    EXPECT_EQ(WriteAlignString(100, 50, "Enter", 28, 2, 0x200), 114);
    EXPECT_TRUE(Shows("Enter"));
    for (int y = 50; y < 62; ++y) {
        EXPECT_EQ(dev.lcd.pixel(85, y), 0xFFFFFFu);
        EXPECT_EQ(dev.lcd.pixel(114, y), 0xFFFFFFu);
    }
}

TEST_F(SimLcd, TextUsesARealFontInTheDrawingColour) {
    ClearScreen(0);
    rgbSetColor(0x0000FF);
    WriteAlignString(10, 10, "H", 100, 0, 0x200);
    int ink = 0;
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 18; ++x)
            ink += dev.lcd.pixel(x, y) == 0x0000FFu;
    // The cell holds 8 * 16 = 128 pixels: a blank cell fails the lower bound and a solid block the
    // upper one.
    EXPECT_GT(ink, 15);
    EXPECT_LT(ink, 100);
}

TEST_F(SimLcd, FailureAndChoiceTextsLookDifferent) {
    // Counts black pixels over the whole screen, since larger glyphs may leave the plain cell. The
    // height is really the lowest inked row, comparable because each text starts at row 10.
    auto inkOf = [&](uint16_t attr, int *height) {
        ClearScreen(0);
        WriteAlignString(10, 10, "NG", 200, 0, attr);
        int ink = 0, bottom = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (dev.lcd.pixel(x, y) == 0) {
                    ++ink;
                    bottom = y;
                }
        *height = bottom;
        return ink;
    };
    int hPlain, hFail, hChoice;
    int plain = inkOf(0x200, &hPlain), fail = inkOf(0x201, &hFail), choice = inkOf(0x20E, &hChoice);
    EXPECT_GT(fail, plain);     // bold
    EXPECT_GT(hChoice, hPlain); // larger
    EXPECT_GT(choice, plain);
}

TEST_F(SimLcd, TextLayerFollowsDrawingAndClearing) {
    ClearScreen(0);
    WriteAlignString(10, 10, "FIRST", 200, 0, 0x200);
    WriteAlignString(10, 40, "SECOND", 200, 0, 0x200);
    PrintfXY(10, 70, "VALUE %d%%", 42);
    EXPECT_TRUE(Shows("VALUE 42%"));
    // Only rows 40 to 45 of SECOND's 16 are hit, yet the whole text leaves the layer. FIRST ends
    // at row 25 and stays.
    FillRect(0, 35, 319, 45, 0); // covers SECOND
    EXPECT_TRUE(Shows("FIRST"));
    EXPECT_FALSE(Shows("SECOND"));
    // NEW is two glyphs shorter than FIRST, but overlapping it is enough to drop the older entry.
    WriteAlignString(10, 10, "NEW", 200, 0, 0x200); // over FIRST
    EXPECT_FALSE(Shows("FIRST"));
    ClearScreen(0);
    EXPECT_TRUE(dev.lcd.texts().empty());
}

TEST_F(SimLcd, PrintfOverItselfStaysReadable) {
    ClearScreen(0);
    PrintfXY(10, 10, "TIME: %02d:%02d ", 12, 34);
    PrintfXY(10, 10, "TIME: %02d:%02d ", 56, 17);
    std::vector<uint32_t> overprinted = dev.lcd.pixels();
    ClearScreen(0);
    PrintfXY(10, 10, "TIME: %02d:%02d ", 56, 17);
    // Both strings have the same length, so each old cell is repainted, background included.
    // Without that, the digits of 12:34 would show through.
    EXPECT_EQ(dev.lcd.pixels(), overprinted);
    EXPECT_TRUE(Shows("TIME: 56:17"));
    EXPECT_FALSE(Shows("12:34"));
}

// The device's texts are opaque: a text written over another, in the same place, leaves
// the screen as the second text alone would, on a white screen or on a coloured one.
TEST_F(SimLcd, TextWrittenOverAnotherCoversIt) {
    // In each row the second text is at least as wide as the first. The level names rely on
    // trailing spaces for this: without them LOW would leave the end of CLOSE standing.
    const struct {
        const char *name;
        uint32_t screen;
        int16_t x, y, width;
        uint16_t align;
        const char *first, *second;
    } cases[] = {
        {"card test end", 0xFFFFFF, 160, 100, 315, 2, "...R/W TESTING...", "...R/W TESTING END..."},
        {"bad-block total", 0xFFFFFF, 5, 22, 314, 0, "CHECKING FLASH CHIP...",
         "FLASH CHIP TOTAL BAD BLOCKS is   80"},
        {"level names", 0x0000FF, 128, 140, 106, 0, "CLOSE  ", "LOW    "},
        {"level names, white", 0xFFFFFF, 128, 140, 106, 0, "MIDDLE ", "HIGH   "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // ClearScreen(1) fills with the drawing colour, so that is set to the screen colour first
        // and to black afterwards. The background must match the screen, or the text cells would
        // show as boxes.
        auto screen = [&] {
            rgbSetColor(c.screen);
            ClearScreen(1);
            rgbSetColor(0x000000);
            rgbSetBkColor(c.screen);
        };
        screen();
        WriteAlignString(c.x, c.y, c.second, c.width, c.align, 0x200);
        // The reference is copied before the screen is cleared and drawn again with both texts.
        std::vector<uint32_t> alone = dev.lcd.pixels();
        screen();
        WriteAlignString(c.x, c.y, c.first, c.width, c.align, 0x200);
        WriteAlignString(c.x, c.y, c.second, c.width, c.align, 0x200);
        EXPECT_EQ(dev.lcd.pixels(), alone);
        // One entry means the first text was removed from the layer, not just painted over.
        ASSERT_EQ(dev.lcd.texts().size(), 1u);
        EXPECT_EQ(dev.lcd.texts().front().text, c.second);
        rgbSetBkColor(0xFFFFFF);
    }
}

TEST_F(SimLcd, LcdOffShowsNothing) {
    WriteAlignString(10, 10, "HELLO", 200, 0, 0x200);
    LCDOff();
    // Switching off hides the contents without erasing them: the text is found again after LCDOn
    // with no redraw.
    EXPECT_FALSE(Shows("HELLO"));
    EXPECT_EQ(dev.lcd.visiblePixels()[0], 0u);
    LCDOn();
    EXPECT_TRUE(Shows("HELLO"));
}

} // namespace
