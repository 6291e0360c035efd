// Touch panel screens. Each keeps its state per contact for one screen; the panel reports
// a contact number with every pen entry, and the screens end on Enter or FUNC.
#include "tests/touch_test.h"

#include <cstring>

#include "platform/records.h"
#include "platform/sdklib.h"
#include "shell/input.h"

namespace {

constexpr uint16_t kKeyEnter = 0x0D;
constexpr uint16_t kKeyFunc = 0xD1;
constexpr uint32_t kRingRed = 0xFF0000;
constexpr uint32_t kRingGreen = 0x00FF00;

// Laid out for a 320 x 240 screen; the same positions on any screen size.
constexpr DgTouchCircle kTargets[] = {
    {10, 10, 10}, {310, 10, 10}, {10, 230, 10}, {310, 230, 10}, {159, 119, 10}};

constexpr int kPenSlots = 10; // free drawing: one slot per contact number 0..9
constexpr int kPairSlots = 2; // circles and points: contact number modulo 2
constexpr int kBoxHalf = 7;

struct DgPenSlot {
    uint8_t bDown;
    int16_t nLastX, nLastY;
    int16_t nCurX, nCurY;
};

struct DgCircleSlot {
    uint8_t bDown;
    int16_t nCurX, nCurY;
};

struct DgPointSlot {
    uint8_t bDown;
    uint8_t bFirst;
    int16_t nCurX, nCurY;
    int16_t nX1, nY1, nX2, nY2; // box last drawn
};

// What one turn of the event loop found: nothing, a pen event to walk, a key event that
// did not end the screen, an event of another type, or Enter / FUNC.
enum DgTurn { kTurnNone, kTurnPen, kTurnKey, kTurnOther, kTurnLeave };

int16_t PenX(const DgSingleEvent &e) {
    return static_cast<int16_t>(e.wCode);
}
int16_t PenY(const DgSingleEvent &e) {
    return static_cast<int16_t>(e.wY);
}
bool IsTouch(const DgSingleEvent &e) {
    return e.type == kEntryPenDown || e.type == kEntryPenMove;
}

// One turn of the loop the three screens share: fetch an event only when TestKeyEvent
// reports one. Key events are walked here; a pen event is left in ev for the screen.
DgTurn NextTurn(DgEvent *ev) {
    ClearEvent(ev);
    if (TestKeyEvent(ev) != 1) return kTurnNone;
    GetEvent(ev);
    if (ev->type == kEvPenGroup) return kTurnPen;
    if (ev->type != kEvKeyGroup) return kTurnOther;
    if (DgWalkKeyGroup(ev, kWalkKeepOnOther,
                       [](int key) { return key == kKeyEnter || key == kKeyFunc; })) {
        ClearEvent(ev);
        return kTurnLeave;
    }
    ClearEvent(ev);
    return kTurnKey;
}

// The loop of each screen: pen entries go to onEntry until Enter or FUNC ends the screen.
// sleepOn is the turn after which the screen yields.
template <typename Slot>
void PenScreenLoop(Slot *slots, void (*onEntry)(Slot *, const DgSingleEvent &), DgTurn sleepOn) {
    DgEvent ev;
    std::memset(&ev, 0, sizeof ev);
    for (;;) {
        DgTurn t = NextTurn(&ev);
        if (t == kTurnLeave) return;
        if (t == sleepOn) OSSleep(0);
        if (t != kTurnPen) continue;
        int n = DgEventEntryCount(&ev);
        for (int i = 0; i < n; ++i)
            onEntry(slots, ev.entries[i]);
    }
}

void DrawRing(const DgTouchCircle &c, uint32_t color) {
    uint32_t kept = rgbSetColor(rgbGetBkColor());
    rgbSetColor(color);
    DrawCircle(static_cast<int16_t>(c.nX), static_cast<int16_t>(c.nY),
               static_cast<int16_t>(c.nRadius), 0);
    DrawCircle(static_cast<int16_t>(c.nX), static_cast<int16_t>(c.nY),
               static_cast<int16_t>(c.nRadius - 1), 0);
    rgbSetColor(kept);
}

// The first target whose square of side 2r + 1 around the centre holds the point, or -1.
int HitTarget(int x, int y) {
    for (int i = 0; i < static_cast<int>(sizeof kTargets / sizeof kTargets[0]); ++i) {
        const DgTouchCircle &c = kTargets[i];
        if (x >= c.nX - c.nRadius && x <= c.nX + c.nRadius && y >= c.nY - c.nRadius &&
            y <= c.nY + c.nRadius)
            return i;
    }
    return -1;
}

void PenWriteEntry(DgPenSlot *slots, const DgSingleEvent &e) {
    if (e.type == kEntryPenLift) WriteComDebugMsg("DgTestPenWriteEx  evPenUp\n");
    if (e.wContact >= kPenSlots) return; // the panel reports contacts 0..9 only
    DgPenSlot &s = slots[e.wContact];
    if (IsTouch(e)) {
        if (s.bDown) {
            s.nCurX = PenX(e);
            s.nCurY = PenY(e);
            DrawLine(s.nLastX, s.nLastY, s.nCurX, s.nCurY, 0);
        }
        s.bDown = 1;
        s.nLastX = PenX(e);
        s.nLastY = PenY(e);
    } else if (e.type == kEntryPenLift && s.bDown) {
        s.bDown = 0;
        s.nCurX = PenX(e);
        s.nCurY = PenY(e);
        DrawLine(s.nLastX, s.nLastY, s.nCurX, s.nCurY, 0);
    }
}

void CircleEntry(DgCircleSlot *slots, const DgSingleEvent &e) {
    if (!IsTouch(e)) return; // lifts are not looked at: a slot stays down
    DgCircleSlot &s = slots[e.wContact % kPairSlots];
    if (s.bDown) {
        s.nCurX = PenX(e);
        s.nCurY = PenY(e);
        int hit = HitTarget(s.nCurX, s.nCurY);
        if (hit >= 0) DrawRing(kTargets[hit], kRingGreen);
    }
    s.bDown = 1;
}

void UpdatePoint(DgPointSlot &s, int nSlot, int16_t x, int16_t y) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    uint32_t kept = rgbSetColor(rgbGetBkColor());
    if (s.bFirst)
        s.bFirst = 0;
    else
        FillRect(s.nX1, s.nY1, s.nX2, s.nY2, 0);
    rgbSetColor(kept);
    s.nCurX = x;
    s.nCurY = y;
    int x1 = x - kBoxHalf, x2 = x + kBoxHalf, y1 = y - kBoxHalf, y2 = y + kBoxHalf;
    if (x1 <= 1) x1 = 1;
    if (x2 >= maxX - 1) x2 = maxX - 1;
    if (y1 <= 1) y1 = 1;
    if (y2 >= maxY - 1) y2 = maxY - 1;
    s.nX1 = static_cast<int16_t>(x1);
    s.nY1 = static_cast<int16_t>(y1);
    s.nX2 = static_cast<int16_t>(x2);
    s.nY2 = static_cast<int16_t>(y2);
    int16_t ty = static_cast<int16_t>(20 * nSlot + 10);
    ClearSetArea(10, ty, 200, static_cast<int16_t>(ty + 19), 0);
    PrintfXY(10, ty, "Point %d (%d,%d)", nSlot, x, y);
    DrawRect(s.nX1, s.nY1, s.nX2, s.nY2, 0);
    SetPixel(x, y, 0);
}

void PointEntry(DgPointSlot *slots, const DgSingleEvent &e) {
    int n = e.wContact % kPairSlots;
    DgPointSlot &s = slots[n];
    if (IsTouch(e)) {
        if (s.bDown) UpdatePoint(s, n, PenX(e), PenY(e));
        s.bDown = 1;
    } else if (e.type == kEntryPenLift && s.bDown) {
        s.bDown = 0;
        UpdatePoint(s, n, PenX(e), PenY(e));
    }
}

void Frame() {
    ClearScreen(0);
    DrawRect(0, 0, GetMaxScrX(), GetMaxScrY(), 0);
}

} // namespace

void DgTestPenWriteEx() {
    DgPenSlot slots[kPenSlots];
    std::memset(slots, 0, sizeof slots);
    PenScreenLoop(slots, PenWriteEntry, kTurnNone);
}

void DgTouchCircleTest() {
    for (const DgTouchCircle &c : kTargets)
        DrawRing(c, kRingRed);
    PrintfXY(55, 45, "Please touch each circle.");
    PrintfXY(40, 70, "Please press Enter to next test.");
    DgCircleSlot slots[kPairSlots];
    std::memset(slots, 0, sizeof slots);
    PenScreenLoop(slots, CircleEntry, kTurnOther);
}

void DgTouchPointTest() {
    DgPointSlot slots[kPairSlots];
    std::memset(slots, 0, sizeof slots);
    for (DgPointSlot &s : slots)
        s.bFirst = 1;
    PenScreenLoop(slots, PointEntry, kTurnNone);
}

int32_t DgTabletTest() {
    Frame();
    ClearAllEvents();
    DgTestPenWriteEx();
    Frame();
    DgTouchCircleTest();
    Frame();
    DgTouchPointTest();
    return DgAskOkNg();
}
