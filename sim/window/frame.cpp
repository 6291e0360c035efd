// Drawing of the window's picture.
#include "window/frame.h"

#include <algorithm>
#include <cstring>

#include "models/font.h"
#include "models/lcd.h"
#include "window/keymap.h"

namespace sim::window {

namespace {

// Paints the whole window into a Canvas from back to front: background, LCD, device keys, panel,
// trace, the other buttons, the message line, and the help over them all. The layout gives the
// places, UiState and the panel lines the changing content, and each call paints everything again.
// The drawing ends in Canvas::fill and Canvas::text, which clip to the canvas, so callers may pass
// shapes that hang over an edge.
constexpr uint32_t kBack = 0xD0D0D0;
constexpr uint32_t kPanelBack = 0xF4F4F4;
constexpr uint32_t kInk = 0x000000;
constexpr uint32_t kDim = 0x505050;
constexpr uint32_t kEdge = 0x808080;
constexpr uint32_t kButton = 0xFFFFFF;
constexpr uint32_t kHover = 0xD8E8FF;       // a clickable row under the mouse
constexpr uint32_t kPowerWanted = 0x70D070; // the power button while the device is off
constexpr uint32_t kStatusBack = 0x303030;
constexpr uint32_t kHelpBack = 0xFFFFE8;

// Searches by name at each call; without a font of that name the first built-in one is used, so
// there must be at least one.
const BitmapFont &UiFont() {
    for (int i = 0; i < kBuiltinFontCount; ++i)
        if (std::strcmp(kBuiltinFonts[i]->name, "Regular16") == 0) return *kBuiltinFonts[i];
    return *kBuiltinFonts[0];
}

void DrawLcd(const LcdView &v, const Lcd &lcd, bool powerOn, Canvas *c) {
    std::vector<uint32_t> pixels = lcd.visiblePixels();
    for (int y = 0; y < v.height && y < lcd.height(); ++y) {
        for (int x = 0; x < v.width && x < lcd.width(); ++x) {
            // The pixels lie row by row at the LCD's own width, which may differ from the view's.
            // With zoom 2, pixel (3, 1) becomes a 2x2 block at v.x + 6, v.y + 2. Without power
            // each pixel is black.
            uint32_t p = powerOn ? pixels[static_cast<size_t>(y) * lcd.width() + x] : 0;
            c->fill({v.x + x * v.zoom, v.y + y * v.zoom, v.zoom, v.zoom}, p);
        }
    }
    // The outline lies one pixel outside the picture and so covers none of it.
    c->frame({v.x - 1, v.y - 1, v.width * v.zoom + 2, v.height * v.zoom + 2}, kInk);
}

void DrawButton(const Button &b, uint32_t back, Canvas *c) {
    c->fill(b.box, back);
    c->frame(b.box, kEdge);
    // Centres the label: with characters 8 wide, 4 of them take 32 pixels and start 8 into a box
    // 48 wide.
    int tw = static_cast<int>(b.label.size()) * kCharW;
    c->text(b.box.x + (b.box.w - tw) / 2, b.box.y + (b.box.h - kCharH) / 2, b.label, kInk);
}

void DrawPanel(const Layout &l, const std::vector<PanelLine> &panel, const UiState &ui, Canvas *c) {
    c->fill(l.panel, kPanelBack);
    c->frame(l.panel, kEdge);
    int x = l.panel.x + 8;
    int chars = (l.panel.w - 16) / kCharW;
    c->text(x, l.panel.y + 6, ui.title, kInk, chars);
    const int labelChars = PanelLabelChars(PanelRows());
    for (size_t i = 0; i < panel.size(); ++i) {
        int y = l.panelRowsY + static_cast<int>(i) * kPanelLineH;
        c->text(x, y, panel[i].label, kDim);
        int vx = x + labelChars * kCharW;
        if (panel[i].clickable) { // a button: framed, lit under the mouse
            // Reaches 4 pixels past the value column on both sides, hence the 8. It is one pixel
            // lower than the line height, which leaves a gap between the boxes of neighbouring
            // rows.
            Rect box{vx - 4, y - 1, x + chars * kCharW - vx + 8, kPanelLineH - 1};
            c->fill(box, static_cast<int>(i) == ui.hoverRow ? kHover : kButton);
            c->frame(box, kEdge);
        }
        // Lamps push the value to the right: two of them take 2 * 16 + 4 = 36 pixels, and the
        // text's limit shrinks with the room left.
        for (uint32_t lamp : panel[i].lamps) {
            c->fill({vx, y + 2, 12, 12}, lamp);
            c->frame({vx, y + 2, 12, 12}, kInk);
            vx += 16;
        }
        if (!panel[i].lamps.empty()) vx += 4;
        c->text(vx, y, panel[i].value, kInk, (x + chars * kCharW - vx) / kCharW);
    }
}

void DrawTrace(const Layout &l, const UiState &ui, Canvas *c) {
    constexpr uint32_t kTraceBack = 0xFFFFFF;
    c->fill(l.trace, kTraceBack);
    c->frame(l.trace, kEdge);
    int chars = (l.trace.w - 8) / kCharW;
    if (ui.trace.empty())
        c->text(l.trace.x + 4, l.trace.y + 4, "(no trace lines yet)", kDim, chars);
    for (size_t i = 0; i < ui.trace.size() && i < static_cast<size_t>(kTraceLines); ++i)
        c->text(l.trace.x + 4, l.trace.y + 4 + static_cast<int>(i) * kCharH, ui.trace[i], kInk,
                chars);
}

void DrawHelp(const Layout &l, Canvas *c) {
    std::vector<std::string> lines = HelpLines();
    size_t longest = 0;
    for (const auto &s : lines)
        longest = std::max(longest, s.size());
    // Fits the longest line with 12 pixels of margin at each side, but stays 8 pixels smaller than
    // the window; lines that are then too long are cut.
    int w = std::min(static_cast<int>(longest) * kCharW + 24, l.width - 8);
    int h = std::min(static_cast<int>(lines.size()) * kCharH + 24, l.height - 8);
    Rect box{(l.width - w) / 2, (l.height - h) / 2, w, h};
    c->fill(box, kHelpBack);
    c->frame(box, kInk);
    c->frame({box.x + 2, box.y + 2, box.w - 4, box.h - 4}, kEdge);
    for (size_t i = 0; i < lines.size(); ++i)
        c->text(box.x + 12, box.y + 12 + static_cast<int>(i) * kCharH, lines[i], kInk,
                (w - 24) / kCharW);
}

} // namespace

void Canvas::fill(const Rect &r, uint32_t colour) {
    // Clips to the canvas: x = -2 with w = 5 gives x0 = 0 and x1 = 3, so 3 pixels a row. A
    // rectangle wholly to the left gives x1 < x0, which the max below turns into a count of 0.
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
    for (int y = y0; y < y1; ++y)
        std::fill_n(px.begin() + static_cast<long>(y) * width + x0, std::max(0, x1 - x0), colour);
}

void Canvas::frame(const Rect &r, uint32_t colour) {
    // The four edges lie inside the rectangle, so the last row is r.y + r.h - 1.
    fill({r.x, r.y, r.w, 1}, colour);
    fill({r.x, r.y + r.h - 1, r.w, 1}, colour);
    fill({r.x, r.y, 1, r.h}, colour);
    fill({r.x + r.w - 1, r.y, 1, r.h}, colour);
}

void Canvas::text(int x, int y, const std::string &s, uint32_t colour, int maxChars) {
    const BitmapFont &f = UiFont();
    size_t n =
        maxChars < 0 ? s.size() : std::min(s.size(), static_cast<size_t>(std::max(0, maxChars)));
    for (size_t i = 0; i < n; ++i) {
        int gx = x + static_cast<int>(i) * kCharW;
        for (int row = 0; row < f.height && row < kCharH; ++row) {
            for (int col = 0; col < f.width && col < kCharW; ++col) {
                int px0 = gx + col, py0 = y + row;
                if (px0 < 0 || py0 < 0 || px0 >= width || py0 >= height) continue;
                // Only the glyph's set pixels are written, so the background shows through. The
                // cast keeps bytes from 0x80 up from becoming negative character codes.
                if (f.pixel(static_cast<unsigned char>(s[i]), col, row))
                    px[static_cast<size_t>(py0) * width + px0] = colour;
            }
        }
    }
}

void ComposeFrame(const Layout &l, const Lcd &lcd, const std::vector<PanelLine> &panel,
                  const UiState &ui, Canvas *c) {
    // Allocates only when the window's size changed; otherwise the fill below covers the old
    // picture.
    if (c->width != l.width || c->height != l.height) c->resize(l.width, l.height);
    c->fill({0, 0, l.width, l.height}, kBack);
    DrawLcd(l.lcd, lcd, ui.powerOn, c);
    for (const Button &b : l.buttons)
        if (b.kind == Button::DeviceKey) DrawButton(b, kButton, c);
    DrawPanel(l, panel, ui, c);
    DrawTrace(l, ui, c);
    for (const Button &b : l.buttons)
        if (b.kind != Button::DeviceKey)
            DrawButton(b, b.kind == Button::Power && !ui.powerOn ? kPowerWanted : kButton, c);
    c->fill(l.status, kStatusBack);
    c->text(l.status.x + 8, l.status.y + (l.status.h - kCharH) / 2, ui.status, 0xFFFFFF,
            (l.status.w - 16) / kCharW);
    if (ui.help) DrawHelp(l, c);
}

} // namespace sim::window
