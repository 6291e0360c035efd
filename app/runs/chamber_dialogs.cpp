// The chamber schedule's entry dialogs: the loop count and each step's hours and minutes.
#include "platform/sdklib.h"
#include "runs/chamber.h"
#include "shell/value_entry.h"

namespace {

// Reads one field at the middle of the screen; 1 accepted with digits (*value set).
int ReadField(int16_t y, int16_t limit, uint32_t *value, bool *cancelled) {
    DgDigitField f{};
    f.nX = static_cast<int16_t>((GetMaxScrX() + 1) / 2);
    f.nY = y;
    f.nLimit = limit;
    *cancelled = DgReadDigitField(&f) == 0;
    // Esc and an empty entry both return 0 and leave *value alone, but only Esc sets *cancelled.
    // The time dialog relies on that difference: an empty field keeps the old number and moves on,
    // while Esc ends the dialog.
    if (*cancelled || f.nLength == 0) return 0;
    *value = DgDigitFieldValue(&f);
    return 1;
}

// Minutes of 60 or more move one hour into the hours (at most 99 minutes are typed).
void CarryMinutes(DgTime *step) {
    // One carry is enough, since two typed digits give at most 99: 2:75 becomes 3:15, and 99
    // minutes leave 39.
    if (step->wMinute < 60) return;
    PrintfXY(4, 160, "Minutes >= 60, System changes set time");
    PrintfXY(6, 180, "From the old set time: %d:%d", step->wHour, step->wMinute);
    step->wHour = static_cast<uint16_t>(step->wHour + 1);
    step->wMinute = static_cast<uint16_t>(step->wMinute - 60);
    PrintfXY(6, 200, "To  the new set time:  %d:%d", step->wHour, step->wMinute);
    Delay(300);
}

} // namespace

int DgChamberLoopsDialog() {
    int maxX = GetMaxScrX(), q = (maxX + 1) / 4;
    ClearSetArea(0, 40, static_cast<int16_t>(maxX + 1), 200, 0);
    PrintfXY(10, 40, "Please set the loop");
    PrintfXY(15, 80, "--->");
    PrintfXY(static_cast<int16_t>(q), 80, "Loops:");
    uint32_t loops = 0;
    bool cancelled = false;
    if (ReadField(80, 6, &loops, &cancelled) == 0) return 0;
    // A typed 0 is stored too and still returns 1, so the caller has to test nLoops itself. Esc or
    // an empty entry returns earlier and keeps the former count.
    DgChamberPlan.nLoops = loops;
    return 1;
}

int DgChamberTimeDialog(DgTime *step, int kind, int number) {
    int maxX = GetMaxScrX(), q = (maxX + 1) / 4;
    ClearSetArea(0, 40, static_cast<int16_t>(maxX + 1), 220, 0);
    PrintfXY(10, 40,
             kind == kChamberPowerOn ? "Time %d (Power On), Please set"
                                     : "Time %d (Power Off), Please set",
             number);
    PrintfXY(15, 80, "-->");
    PrintfXY(static_cast<int16_t>(q), 80, "Hours:");
    PrintfXY(static_cast<int16_t>(q), 120, "Minutes:");
    bool cancelled = false;
    uint32_t v = 0;
    int entered = 0;
    if (ReadField(80, 2, &v, &cancelled) == 1) {
        // The hours go into the step at once, so Esc in the minutes field returns 0 with the new
        // hours already kept.
        step->wHour = static_cast<uint16_t>(v);
        entered = 1;
    }
    if (cancelled) return 0;
    // Wipes the arrow beside "Hours:" before the next one is drawn beside "Minutes:", so that only
    // the active field is marked.
    ClearSetArea(5, 80, static_cast<int16_t>(q - 5), 100, 0);
    PrintfXY(15, 120, "-->");
    if (ReadField(120, 2, &v, &cancelled) == 1) {
        step->wMinute = static_cast<uint16_t>(v);
        entered = 1;
    }
    if (cancelled) return 0;
    CarryMinutes(step);
    return entered;
}
