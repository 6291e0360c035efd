// The simulated LCD's glyphs, pixel by pixel: every face (the smeared bold included), opaque
// or not, clipped by a text box and by the screen's edges, against the font's bitmap.
#include <string>

#include "models/font.h"
#include "models/lcd.h"
#include "support/sim_fixture.h"

namespace {

class SimGlyph : public dgtest::SimTest {};

constexpr uint32_t kBack = 0x102030, kInk = 0xA0B0C0, kOld = 0x405060;

// What the pixel (x, y) of the screen must be after one character was drawn with its cell
// at (gx, gy), drawn only in columns [from, to).
uint32_t Expected(const sim::TextStyle &s, unsigned char code, int gx, int gy, int from, int to,
                  bool opaque, int x, int y) {
    const sim::BitmapFont &f = *s.font;
    int row = y - gy, col = x - gx;
    if (x < from || x >= to || row < 0 || row >= f.height) return kOld;
    auto inked = [&](int c) { return c >= 0 && c < f.width && f.pixel(code, c, row); };
    if (inked(col) || (s.smearBold && inked(col - 1))) return kInk;
    return opaque ? kBack : kOld;
}

struct GlyphCase {
    int fontType;
    uint16_t attr;
    int x, y, width; // width 0: the screen's
    bool opaque;
};

TEST_F(SimGlyph, EveryFaceDrawsItsBitmapInsideTheBoxAndTheScreen) {
    const GlyphCase cases[] = {
        {16, 0, 20, 30, 0, true},
        {16, 0, 20, 30, 0, false},
        {16, sim::kAttrFailure, 20, 30, 0, true},
        {16, sim::kAttrChoice, 20, 30, 0, false},
        {17, 0, 20, 30, 0, true},
        {17, sim::kAttrFailure, 20, 30, 0, true},
        {17, sim::kAttrFailure, 20, 30, 0, false},
        {17, sim::kAttrChoice, 20, 30, 0, true},
        {16, 0, 20, 30, 13, true},
        {17, sim::kAttrFailure, 20, 30, 9, false},
        {16, 0, 300, 230, 0, true},
        {17, sim::kAttrFailure, -3, -5, 0, true},
    };
    const std::string text = "Ag#W@m";
    for (const GlyphCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.fontType) + "/" + std::to_string(c.attr) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y) + " width " +
                     std::to_string(c.width) + (c.opaque ? " opaque" : ""));
        sim::Lcd &lcd = dev.lcd;
        lcd.fontType = c.fontType;
        lcd.clear(kOld);
        lcd.fg = kInk;
        lcd.bg = kBack;
        lcd.text(c.x, c.y, text, c.width, 0, c.attr, c.opaque);
        sim::TextStyle s = sim::FontFor(c.fontType, c.attr);
        int w = s.font->width, limit = c.width > 0 ? c.x + c.width : lcd.width();
        int bad = 0;
        for (int y = 0; y < lcd.height(); ++y)
            for (int x = 0; x < lcd.width(); ++x) {
                uint32_t want = kOld;
                for (size_t i = 0; i < text.size(); ++i) {
                    int gx = c.x + static_cast<int>(i) * w;
                    if (gx + w / 2 < c.x || gx + w / 2 >= limit) continue; // not shown
                    uint32_t v =
                        Expected(s, static_cast<unsigned char>(text[i]), gx, c.y, std::max(gx, c.x),
                                 std::min(gx + w, limit), c.opaque, x, y);
                    if (v != kOld) want = v; // cells do not overlap
                }
                bad += lcd.pixel(x, y) != want;
            }
        EXPECT_EQ(bad, 0);
    }
}

} // namespace
