// The LCD's character cells: each pixel is the font's (opaque cells paint the others in
// the background colour, bold smears a column into its right neighbour, the box clips),
// and a cell drawn again over itself is skipped only while nothing else touched it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/font.h"
#include "models/lcd.h"

namespace {

using sim::Lcd;

constexpr uint32_t kPaper = 0x123456, kInk = 0xABCDEF, kOld = 0x0F0F0F;

// What one text at x, y (left aligned, clipped at x + width) should leave, pixel by pixel.
std::vector<uint32_t> Expected(const Lcd &before, int x, int y, const std::string &s, int width,
                               uint16_t attr, bool opaque) {
    std::vector<uint32_t> fb = before.pixels();
    sim::TextStyle style = sim::FontFor(16, attr);
    const sim::BitmapFont &f = *style.font;
    int limit = width > 0 ? x + width : before.width();
    for (size_t i = 0; i < s.size(); ++i) {
        int gx = x + static_cast<int>(i) * f.width;
        if (gx + f.width / 2 >= limit) continue;
        auto code = static_cast<unsigned char>(s[i]);
        for (int row = 0; row < f.height; ++row)
            for (int col = 0; col < f.width; ++col) {
                int px = gx + col, py = y + row;
                if (px >= limit || px < 0 || py < 0 || px >= before.width() ||
                    py >= before.height())
                    continue;
                bool ink = f.pixel(code, col, row) ||
                           (style.smearBold && col > 0 && f.pixel(code, col - 1, row));
                if (ink || opaque)
                    fb[static_cast<size_t>(py) * before.width() + px] = ink ? before.fg : before.bg;
            }
    }
    return fb;
}

class LcdGlyph : public ::testing::Test {
  protected:
    Lcd lcd;
    void SetUp() override {
        lcd.fg = kInk;
        lcd.bg = kPaper;
        lcd.fill(0, 0, 319, 239, kOld);
    }
    void Draw(int x, int y, const std::string &s, int width, uint16_t attr, bool opaque) {
        std::vector<uint32_t> expect = Expected(lcd, x, y, s, width, attr, opaque);
        lcd.text(x, y, s, width, 0, attr, opaque);
        ASSERT_EQ(lcd.pixels(), expect) << "'" << s << "' at " << x << "," << y;
    }
};

TEST_F(LcdGlyph, CellsArePaintedAsTheFontSays) {
    const struct {
        int x, y;
        const char *s;
        int width;
        uint16_t attr;
        bool opaque;
    } cases[] = {
        {10, 10, "TIME: 12:34:56", 0, 0, true},
        {10, 40, "TIME: 12:34:56", 0, 0, false},
        {10, 70, "FAIL 0x7F", 0, sim::kAttrFailure, true}, // bold face
        {10, 100, "CHOICE", 0, sim::kAttrChoice, false},   // 16 pixels wide
        {10, 140, "CLIPPED TEXT", 37, 0, true},            // the box ends inside a cell
        {-5, 230, "EDGES", 0, 0, true},                    // off the left and bottom edges
        {300, 0, "RIGHT", 0, 0, false},                    // off the right edge
    };
    for (const auto &c : cases)
        Draw(c.x, c.y, c.s, c.width, c.attr, c.opaque);
}

TEST_F(LcdGlyph, SmearedBoldSetsTheRightNeighbour) {
    lcd.fontType = 17; // the small face has no bold: it smears
    std::vector<uint32_t> before = lcd.pixels();
    lcd.text(10, 10, "I", 0, 0, sim::kAttrFailure, true);
    const sim::BitmapFont &f = *sim::FontFor(17, sim::kAttrFailure).font;
    for (int row = 0; row < f.height; ++row)
        for (int col = 0; col < f.width; ++col) {
            bool ink = f.pixel('I', col, row) || (col > 0 && f.pixel('I', col - 1, row));
            EXPECT_EQ(lcd.pixel(10 + col, 10 + row), ink ? kInk : kPaper) << col << "," << row;
        }
}

// A cell drawn, disturbed, and drawn again: it must look as it did after the first draw.
TEST_F(LcdGlyph, ACellTouchedSinceItWasDrawnIsDrawnAgain) {
    const struct {
        const char *what;
        std::function<void(Lcd &)> disturb;
    } cases[] = {
        {"fill", [](Lcd &l) { l.fill(12, 12, 13, 13, 0xFF0000); }},
        {"pixel", [](Lcd &l) { l.setPixel(14, 20, 0xFF0000); }},
        {"line", [](Lcd &l) { l.line(0, 15, 40, 15, 0xFF0000); }},
        {"rect", [](Lcd &l) { l.rect(5, 5, 12, 30, 0xFF0000); }},
        {"circle", [](Lcd &l) { l.circle(14, 18, 3, 0xFF0000); }},
        {"invert", [](Lcd &l) { l.invert(0, 0, 40, 40); }},
        {"another character", [](Lcd &l) { l.text(10, 10, "1", 0, 0, 0, false); }},
        {"a shifted one", [](Lcd &l) { l.text(13, 10, "8", 0, 0, 0, true); }},
        {"clear", [](Lcd &l) { l.clear(0x00FF00); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lcd.fill(0, 0, 319, 239, kOld);
        lcd.text(10, 10, "8", 0, 0, 0, true);
        std::vector<uint32_t> drawn = lcd.pixels();
        c.disturb(lcd);
        lcd.text(10, 10, "8", 0, 0, 0, true);
        for (int y = 10; y < 26; ++y)
            for (int x = 10; x < 18; ++x)
                ASSERT_EQ(lcd.pixel(x, y), drawn[static_cast<size_t>(y) * 320 + x])
                    << x << "," << y;
    }
}

TEST_F(LcdGlyph, ACellInOtherColoursIsDrawnAgain) {
    lcd.text(10, 10, "8", 0, 0, 0, true);
    lcd.fg = 0xFF0000;
    Draw(10, 10, "8", 0, 0, true);
    lcd.bg = 0x00FF00;
    Draw(10, 10, "8", 0, 0, true);
}

} // namespace
