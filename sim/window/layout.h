// Geometry of the window: where the zoomed LCD, the key strip, the state panel and its
// buttons sit, window pixels to LCD pixels, and the mouse turned into pen contacts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/input.h"

namespace sim::window {

// Cell of the window's own text (the 8x16 console face).
constexpr int kCharW = 8;
constexpr int kCharH = 16;
constexpr int kMaxZoom = 8;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    [[nodiscard]] bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

// The LCD on the window: its top-left corner, the zoom and its size in LCD pixels.
struct LcdView {
    int x = 0, y = 0, zoom = 1, width = 0, height = 0;
};

// The LCD pixel under a window pixel; nothing when the point is off the LCD.
std::optional<std::pair<int, int>> WindowToLcd(const LcdView &v, int wx, int wy);
// The nearest LCD pixel (a pen dragged off the screen stays on its edge).
std::pair<int, int> ClampToLcd(const LcdView &v, int wx, int wy);

struct Button {
    enum Kind { DeviceKey, Power, Help };
    Rect box;
    std::string label;
    Kind kind = DeviceKey;
    uint16_t code = 0; // DeviceKey
};

struct Layout {
    int width = 0, height = 0;
    LcdView lcd;
    Rect strip;         // the key strip under the LCD
    Rect trace;         // the latest debug-port lines, under the strip
    Rect panel;         // the state panel beside the LCD
    int panelRowsY = 0; // first line of the state rows
    Rect status;        // the message line at the bottom
    std::vector<Button> buttons;
};

constexpr int kPanelLineH = 18;
constexpr int kTraceLines = 4;

// The window for an LCD of that size at that zoom, with `panelRows` state rows and room for
// `helpLines` lines of help over it.
Layout MakeLayout(int lcdWidth, int lcdHeight, int zoom, int panelRows, int helpLines);
const Button *HitButton(const Layout &l, int wx, int wy);

// Turns mouse buttons and motion into pen entries: the left button is contact 0, the right
// button (or the left one with Ctrl) contact 1. A press starts a contact only on the LCD;
// moves and the lift follow the contact wherever the mouse goes, clamped to the LCD.
class PenTracker {
  public:
    enum MouseButton { Left = 1, Right = 3 };
    std::optional<PenPoint> press(const LcdView &v, int button, bool ctrl, int wx, int wy);
    std::vector<PenPoint> motion(const LcdView &v, int wx, int wy);
    std::optional<PenPoint> release(const LcdView &v, int button, int wx, int wy);
    // Lifts every contact still down (the window lost the mouse).
    std::vector<PenPoint> liftAll();
    [[nodiscard]] bool down(int contact) const { return contacts_[contact].down; }

  private:
    struct Contact {
        bool down = false;
        int button = 0;
        int x = 0, y = 0;
    };
    Contact contacts_[2];
};

} // namespace sim::window
