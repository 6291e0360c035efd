// The RECORD and ERROR screens of the reliability menu: run or failure counts per item.
#include <cstdio>
#include <cstring>

#include "platform/sdklib.h"
#include "runs/reliability.h"
#include "shell/input.h"
#include "shell/timer.h"

namespace {

// Draws the run or failure counts of the items in two columns and holds them on the screen until
// the wait ends. Both menu rows go through ShowList, which clears the screen, draws the list and
// then waits; a flag selects the counts. DgReliabilityList itself only draws from the shared
// state, so a caller must clear the screen first and do its own waiting.
constexpr int16_t kListTimeoutSeconds = 10;

// Until a key press or a tap; other events end it once the timeout has passed.
void WaitListKey(const DgTime *shown) {
    DgEvent ev;
    std::memset(&ev, 0, sizeof ev);
    for (;;) {
        ClearEvent(&ev);
        if (TestKeyEvent(&ev) != 1) continue;
        GetEvent(&ev);
        if (ev.type == kEvPenGroup) return;
        if (ev.type == kEvKeyGroup) {
            if (DgWalkKeyGroup(&ev, kWalkKeepOnOther, [](int) { return true; })) return;
        } else if (DgTimerElapsed(shown, kListTimeoutSeconds)) {
            return;
        }
    }
}

int32_t ShowList(bool errors) {
    ClearScreen(0);
    DrawRect(0, 0, GetMaxScrX(), GetMaxScrY(), 0);
    // Drops input still queued, such as the key press that chose this row, which could otherwise
    // close the list at once.
    DgDrainInput();
    DgReliabilityList(errors);
    DgTime shown;
    // Started after the drawing, so the time spent drawing does not count towards the timeout.
    DgTimerStart(&shown);
    WaitListKey(&shown);
    return 1;
}

} // namespace

int32_t DgReliabilityRecord() {
    return ShowList(false);
}

int32_t DgReliabilityErrors() {
    return ShowList(true);
}

void DgReliabilityList(bool errors) {
    const DgReliabilityStateRecord &s = DgReliabilityState;
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    // On a 320 by 240 screen w is 160 and bottom is 220.
    int w = (maxX + 1) / 2, bottom = maxY - 19;
    uint16_t attr = DgTextColor();
    WriteAlignString(static_cast<int16_t>(w), 2,
                     errors ? "RELIABILITY ERROR" : "RELIABILITY RECORD",
                     static_cast<int16_t>(maxX), 2, attr);
    DrawLine(0, 19, static_cast<int16_t>(maxX), 19, 0);
    DrawLine(0, static_cast<int16_t>(bottom), static_cast<int16_t>(maxX),
             static_cast<int16_t>(bottom), 0);
    DrawLine(static_cast<int16_t>(w), 19, static_cast<int16_t>(w), static_cast<int16_t>(bottom), 0);
    int y = 22, labelX = 5, valueX = w - 60;
    int items = DgMenuCountRows(DgReliabilityItemList) - 1;
    for (int i = 0; i < items && i < kMenuMaxRows; ++i) {
        const DgItemResult &r = s.aItems[i];
        char value[16], label[80];
        // Stars mark an item that is not selected, so a 0 means a selected item with nothing
        // counted yet.
        if (r.bMarked != 0)
            std::snprintf(value, sizeof value, "%ld",
                          static_cast<long>(errors ? r.nFails : r.nRuns));
        else
            std::snprintf(value, sizeof value, "******");
        DgRowText(label, DgReliabilityItemList[i].pszLabel, i, sizeof label);
        WriteAlignString(static_cast<int16_t>(labelX), static_cast<int16_t>(y), label,
                         static_cast<int16_t>(maxX - labelX), 0, attr);
        WriteAlignString(static_cast<int16_t>(valueX), static_cast<int16_t>(y), value,
                         static_cast<int16_t>(maxX - valueX), 0, attr);
        y += 20;
        // With bottom at 220 the rows stand at 22, 42 and so on to 202; the next would be 222, so
        // the eleventh item starts the right column at x 165, its value at 260. A second wrap
        // would land off the screen, so two columns are the limit.
        if (y >= bottom) {
            y = 22;
            labelX += w;
            valueX += w;
        }
    }
    // The loop count belongs to the RECORD screen alone; it goes below the lower rule, clear of
    // the rows.
    if (errors) return;
    char past[40];
    std::snprintf(past, sizeof past, "LOOP PAST: %lu loops.",
                  static_cast<unsigned long>(s.dwLoopsPast));
    WriteAlignString(5, static_cast<int16_t>(maxY - 17), past, static_cast<int16_t>(maxX - 5), 0,
                     attr);
}
