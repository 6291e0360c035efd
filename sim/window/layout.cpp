// Window geometry and the mouse as pen.
#include "window/layout.h"

#include <algorithm>

#include "window/keymap.h"
#include "window/panel.h"

namespace sim::window {

namespace {

// Turns an LCD size and zoom into the window's rectangles and buttons, and mouse positions into
// LCD pixels and pen entries. MakeLayout stacks LCD, key strip and trace on the left, puts the
// panel to their right and fixes the status line last, since each place depends on the sizes
// before it. HitButton searches the resulting buttons, while PenTracker converts positions through
// the LCD view and remembers its two contacts from press to lift.
constexpr int kMargin = 8;
constexpr int kButtonH = 22;
constexpr int kGap = 4;
constexpr int kStatusH = 20;

// Rounds towards minus infinity for b > 0, where plain division rounds towards zero: FloorDiv(-1,
// 2) is -1, not 0. Without it, points just left of or above the LCD would count as its first
// column or row.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int ButtonWidth(const std::string &label) {
    return std::max(36, static_cast<int>(label.size()) * kCharW + 12);
}

// The keys of the strip that the PC keyboard has keys of the same name for.
struct StripKey {
    const char *label;
    uint16_t code;
};
constexpr StripKey kCommonKeys[] = {{"Esc", 1}, {"Enter", 13}, {"Left", 2},
                                    {"Up", 3},  {"Right", 4},  {"Down", 5}};

// Lays the special keys, then Esc, Enter and the arrows, out in rows no wider than `width`;
// returns the strip's height.
int LayOutStrip(int x0, int y0, int width, std::vector<Button> *out) {
    std::vector<StripKey> keys;
    for (const SpecialKey &k : SpecialKeys())
        keys.push_back({k.label, k.code});
    keys.insert(keys.end(), std::begin(kCommonKeys), std::end(kCommonKeys));
    int x = x0, y = y0;
    for (const StripKey &k : keys) {
        std::string label = StripLabel(k.label);
        int w = ButtonWidth(label);
        // The first key of a row never wraps, so a key wider than the strip gets a row to itself
        // instead of leaving an empty one above it.
        if (x > x0 && x + w > x0 + width) {
            x = x0;
            y += kButtonH + kGap;
        }
        out->push_back({{x, y, w, kButtonH}, label, Button::DeviceKey, k.code});
        x += w + kGap;
    }
    // Height without a gap after the last row: one row gives 22, two give 48.
    return y + kButtonH - y0;
}

} // namespace

// With the LCD at x 8 and zoom 2, window x 11 gives (11 - 8) / 2 = column 1, and x 7 gives -1,
// which is off the LCD.
std::optional<std::pair<int, int>> WindowToLcd(const LcdView &v, int wx, int wy) {
    int x = FloorDiv(wx - v.x, v.zoom), y = FloorDiv(wy - v.y, v.zoom);
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) return std::nullopt;
    return std::pair{x, y};
}

std::pair<int, int> ClampToLcd(const LcdView &v, int wx, int wy) {
    int x = FloorDiv(wx - v.x, v.zoom), y = FloorDiv(wy - v.y, v.zoom);
    // The inner max keeps the upper bound from falling below 0 for an empty LCD, as std::clamp
    // needs ordered bounds.
    return {std::clamp(x, 0, std::max(v.width - 1, 0)),
            std::clamp(y, 0, std::max(v.height - 1, 0))};
}

Layout MakeLayout(int lcdWidth, int lcdHeight, int zoom, int panelRows, int helpLines) {
    Layout l;
    // At least 1, because WindowToLcd and ClampToLcd divide by the zoom stored in the view.
    zoom = std::clamp(zoom, 1, kMaxZoom);
    l.lcd = {kMargin, kMargin, zoom, lcdWidth, lcdHeight};
    int lcdW = lcdWidth * zoom, lcdH = lcdHeight * zoom;

    int stripY = l.lcd.y + lcdH + kMargin;
    int stripW = std::max(lcdW, 320);
    // The strip's height depends on how its keys wrap, so it must be laid out before the trace and
    // the panel's neighbours below it are placed.
    int stripH = LayOutStrip(kMargin, stripY, stripW, &l.buttons);
    l.strip = {kMargin, stripY, stripW, stripH};
    l.trace = {kMargin, stripY + stripH + kMargin, stripW, kTraceLines * kCharH + 8};

    int panelX = kMargin + std::max(lcdW, stripW) + kMargin;
    // The panel is as wide as its longest label and the value column: no label is cut.
    int panelW = (PanelLabelChars(PanelRows()) + kPanelValueChars) * kCharW + 2 * kMargin;
    // The buttons under the panel's title stay in place whatever rows the panel grows.
    int buttonsY = kMargin + kCharH + 14;
    l.buttons.push_back(
        {{panelX + kMargin, buttonsY, 80, kButtonH + 6}, "Power", Button::Power, 0});
    // The simulator's help: labelled so that it is not taken for the device's Help key.
    const char *helpLabel = "F1 keys";
    l.buttons.push_back(
        {{panelX + kMargin + 80 + kGap * 2, buttonsY, ButtonWidth(helpLabel), kButtonH + 6},
         helpLabel,
         Button::Help,
         0});
    l.panelRowsY = buttonsY + kButtonH + 6 + kMargin;
    int panelBottom = l.panelRowsY + panelRows * kPanelLineH + kMargin;
    l.panel = {panelX, kMargin, panelW, panelBottom - kMargin};

    int contentH = std::max(l.trace.y + l.trace.h, l.panel.y + l.panel.h) + kMargin;
    int helpH = (helpLines + 2) * kCharH + 2 * kMargin;
    l.width = panelX + panelW + kMargin;
    // The help may need more height than the content; the status line then moves down with the
    // window's bottom edge.
    l.height = std::max(contentH + kStatusH, helpH);
    l.status = {0, l.height - kStatusH, l.width, kStatusH};
    return l;
}

// The pointer refers into l.buttons, so it must not be kept once the layout is replaced.
const Button *HitButton(const Layout &l, int wx, int wy) {
    for (const Button &b : l.buttons)
        if (b.box.contains(wx, wy)) return &b;
    return nullptr;
}

std::optional<PenPoint> PenTracker::press(const LcdView &v, int button, bool ctrl, int wx, int wy) {
    if (button != Left && button != Right) return std::nullopt;
    int contact = button == Right || ctrl ? 1 : 0;
    Contact &c = contacts_[contact];
    // A contact has one owner: while Ctrl and the left button hold contact 1, a right press is
    // ignored.
    if (c.down) return std::nullopt;
    auto at = WindowToLcd(v, wx, wy);
    if (!at) return std::nullopt;
    // The button is stored so that release finds the contact even if Ctrl has changed since the
    // press.
    c = {true, button, at->first, at->second};
    return PenPoint{kEntryPenDown, c.x, c.y, contact};
}

// There is one mouse, so both contacts, when down, move to the same pixel, each with its own
// entry.
std::vector<PenPoint> PenTracker::motion(const LcdView &v, int wx, int wy) {
    std::vector<PenPoint> out;
    auto [x, y] = ClampToLcd(v, wx, wy);
    for (int i = 0; i < 2; ++i) {
        Contact &c = contacts_[i];
        if (!c.down || (c.x == x && c.y == y)) continue; // a move within one LCD pixel
        c.x = x;
        c.y = y;
        out.push_back({kEntryPenMove, x, y, i});
    }
    return out;
}

std::optional<PenPoint> PenTracker::release(const LcdView &v, int button, int wx, int wy) {
    for (int i = 0; i < 2; ++i) {
        Contact &c = contacts_[i];
        if (!c.down || c.button != button) continue;
        auto [x, y] = ClampToLcd(v, wx, wy);
        c.down = false;
        return PenPoint{kEntryPenLift, x, y, i};
    }
    return std::nullopt;
}

// No mouse position is given here, so each lift uses the last pixel stored by press or motion.
std::vector<PenPoint> PenTracker::liftAll() {
    std::vector<PenPoint> out;
    for (int i = 0; i < 2; ++i) {
        if (!contacts_[i].down) continue;
        contacts_[i].down = false;
        out.push_back({kEntryPenLift, contacts_[i].x, contacts_[i].y, i});
    }
    return out;
}

} // namespace sim::window
