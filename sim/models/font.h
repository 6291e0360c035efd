// Bitmap fonts of the LCD, converted from console fonts at build time.
#pragma once

#include <cstdint>

namespace sim {

// 256 glyphs, one per 8-bit character code; rows top-down, most significant bit leftmost.
struct BitmapFont {
    const char *name;
    int width, height, bytesPerRow;
    const uint8_t *bits;

    [[nodiscard]] bool pixel(unsigned char code, int x, int y) const {
        const uint8_t *row = bits + (static_cast<int>(code) * height + y) * bytesPerRow;
        return (row[x / 8] >> (7 - x % 8)) & 1;
    }
};

extern const BitmapFont *const kBuiltinFonts[];
extern const int kBuiltinFontCount;

// Text attribute bits that change the look: 0x1 failure text (bold), 0xE choice text (large).
constexpr uint16_t kAttrFailure = 0x1;
constexpr uint16_t kAttrChoice = 0xE;

struct TextStyle {
    const BitmapFont *font;
    bool smearBold; // bold drawn by doubling columns, where no bold face exists
};

// The face for a font type (16 or 17) and attribute.
TextStyle FontFor(int fontType, uint16_t attr);

} // namespace sim
