// The window's picture, drawn into a plain pixel buffer: the zoomed LCD, the key strip, the
// state panel, the message line and the help overlay. The toolkit only shows the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "window/layout.h"
#include "window/panel.h"

namespace sim {
class Lcd;
}

namespace sim::window {

// 0xRRGGBB pixels, row by row.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint32_t> px;

    void resize(int w, int h) {
        width = w;
        height = h;
        px.assign(static_cast<size_t>(w) * h, 0);
    }
    [[nodiscard]] uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    void fill(const Rect &r, uint32_t colour);
    void frame(const Rect &r, uint32_t colour);
    // Text in the window's 8x16 face; clipped to `maxChars` characters when given.
    void text(int x, int y, const std::string &s, uint32_t colour, int maxChars = -1);
};

struct UiState {
    bool help = false;
    bool powerOn = true;
    std::string status;             // the message line
    std::string title;              // over the panel
    std::vector<std::string> trace; // the latest debug-port lines, oldest first
    int hoverRow = -1;              // the panel row under the mouse, -1 for none
};

// Draws the whole window for the LCD as a person sees it (dark while off or powered off).
void ComposeFrame(const Layout &l, const Lcd &lcd, const std::vector<PanelLine> &panel,
                  const UiState &ui, Canvas *c);

} // namespace sim::window
