// The LCD: a framebuffer of 0xRRGGBB pixels, the drawing and text primitives of the
// platform's screen family, and a text layer that records which texts are visible where,
// so that scripts and tests can ask for text without reading pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct TextStyle;

struct TextItem {
    int x0, y0, x1, y1; // inclusive box of the drawn glyphs
    std::string text;
    uint16_t attr;
    uint32_t color;
    bool inverted; // inside an inverted area (a highlighted row)
};

class Lcd {
  public:
    Lcd();
    void resize(int width, int height); // clears the screen
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    // State of the drawing calls.
    uint32_t fg = 0x000000;
    uint32_t bg = 0xFFFFFF;
    int fontType = 16;
    int cursorType = 0;
    bool on = true;          // LCDOff darkens the panel; the framebuffer keeps its content
    uint16_t frameRate = 60; // Hz; InitLCDFreq loads it from the factory settings block
    // Told of every text as it is drawn, for a watcher of the whole run (the fault sweep
    // asks whether the program ever showed a failure); on the program thread.
    std::function<void(const TextItem &)> onText;

    void clear(uint32_t color);
    void setPixel(int x, int y, uint32_t color);
    void line(int x0, int y0, int x1, int y1, uint32_t color);
    void rect(int x0, int y0, int x1, int y1, uint32_t color);
    void fill(int x0, int y0, int x1, int y1, uint32_t color); // also hides covered texts
    void invert(int x0, int y0, int x1, int y1);
    void circle(int cx, int cy, int r, uint32_t color);
    // Writes text; align 0 left from x, 1 right-aligned ending at x, 2 centred on x.
    // width > 0 clips at x + width (alignment 0) or the centred box. Returns the x past it.
    // Opaque text paints each character cell in the background colour first, as the
    // platform's text calls do: a text written over another covers it.
    int text(int x, int y, const std::string &s, int width, int align, uint16_t attr,
             bool opaque = false);

    [[nodiscard]] uint32_t pixel(int x, int y) const;
    [[nodiscard]] const std::vector<uint32_t> &pixels() const { return fb_; }
    // What a person sees: the framebuffer, or black while the panel is off.
    [[nodiscard]] std::vector<uint32_t> visiblePixels() const;

    [[nodiscard]] const std::vector<TextItem> &texts() const { return texts_; }
    [[nodiscard]] bool showsText(const std::string &needle) const; // substring of any item
    // The visible texts, top to bottom, one "(x,y) text" per line.
    [[nodiscard]] std::string describe() const;
    [[nodiscard]] uint64_t changes() const { return changes_; }
    // Counts changes of what the texts say (the text layer and the panel switched on or
    // off), so that a watcher looks at the texts only when they may read differently.
    [[nodiscard]] uint64_t textChanges() const { return textChanges_ * 2 + (on ? 1 : 0); }

  private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> fb_;
    std::vector<TextItem> texts_;
    uint64_t changes_ = 0;
    uint64_t textChanges_ = 0;
    struct ShownCache {
        bool valid = false;
        uint64_t changes = 0; // changes_ when the answer was found
        std::string needle;
        bool shown = false;
    };
    mutable ShownCache shownCache_; // the last showsText answer

    [[nodiscard]] bool inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }
    void put(int x, int y, uint32_t color) {
        if (inside(x, y)) fb_[static_cast<size_t>(y) * width_ + x] = color;
    }
    // Character cells drawn whose pixels nothing has touched since, one per slot (hashed
    // by position; a newer cell takes the slot): drawing the same character there again
    // would change nothing, so it is skipped (a clock line printed every second changes one
    // to three of its cells).
    struct DrawnCell {
        int gx, gy, from, to; // the cell's origin and its painted columns
        const void *font;     // null: the slot is free
        unsigned char code;
        bool smear, opaque;
        uint32_t fg, bg;
        int top, bottom; // its painted rows
        bool operator==(const DrawnCell &) const = default;
    };
    static constexpr size_t kDrawnSlots = 128;
    std::array<DrawnCell, kDrawnSlots> drawn_{};
    size_t drawnCount_ = 0;
    int drawnX0_ = 0, drawnY0_ = 0, drawnX1_ = 0, drawnY1_ = 0; // box around them, ends out
    void forgetDrawn();
    void touched(int x0, int y0, int x1, int y1); // pixels [x0, x1) x [y0, y1) change
    void forgetTextsIn(int x0, int y0, int x1, int y1);
    void glyph(const TextStyle &style, unsigned char code, int gx, int y, int from, int to,
               bool opaque);
};

} // namespace sim
