// Progress bar: two thirds of the screen wide, centred, 40 to 18 pixels above the bottom.
#include "shell/progress.h"

#include "platform/sdklib.h"

// Turns percentages into filled rectangles. DgProgressBar repaints the whole bar, and draws the
// frame only for 0 or less, so a run starts with such a call. DgProgressSpan paints one stretch
// over it; both take their coordinates from Geometry and so line up.
struct BarGeometry {
    int left, right, width, maxY;
};

static BarGeometry Geometry() {
    int s = GetMaxScrX() + 1;
    int w = 2 * s / 3;
    return BarGeometry{(s - w) / 2, (s + w) / 2, w, GetMaxScrY()};
}

void DgProgressBar(int percent) {
    BarGeometry g = Geometry();
    if (percent <= 0) {
        DrawRect(static_cast<int16_t>(g.left - 1), static_cast<int16_t>(g.maxY - 40),
                 static_cast<int16_t>(g.right + 1), static_cast<int16_t>(g.maxY - 18), 0);
        percent = 0;
    }
    if (percent > 100) percent = 100;
    // On a screen 240 pixels wide, left is 40 and width 160, so 25 percent splits the bar at 80.
    int split = g.left + percent * g.width / 100;
    uint32_t prev = rgbSetColor(0x00FF00);
    FillRect(static_cast<int16_t>(g.left), static_cast<int16_t>(g.maxY - 39),
             static_cast<int16_t>(split), static_cast<int16_t>(g.maxY - 19), 0);
    rgbSetColor(rgbGetBkColor());
    FillRect(static_cast<int16_t>(split), static_cast<int16_t>(g.maxY - 39),
             static_cast<int16_t>(g.right), static_cast<int16_t>(g.maxY - 19), 0);
    rgbSetColor(prev);
}

void DgProgressSpan(int from, int to, int color) {
    // A start outside 0 to 100 or a reversed span draws nothing, while an end past 100 is cut: 90
    // to 120 fills 90 to 100.
    if (from < 0 || from > 100 || to < from) return;
    BarGeometry g = Geometry();
    if (to > 100) to = 100;
    uint32_t prev = rgbSetColor(color == -1 ? 0x00FF00 : static_cast<uint32_t>(color));
    FillRect(static_cast<int16_t>(g.left + from * g.width / 100), static_cast<int16_t>(g.maxY - 39),
             static_cast<int16_t>(g.left + to * g.width / 100), static_cast<int16_t>(g.maxY - 19),
             0);
    rgbSetColor(prev);
}
