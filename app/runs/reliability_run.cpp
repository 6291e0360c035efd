// The reliability run loop and the interval screen between its loops.
#include <cstring>

#include "platform/sdklib.h"
#include "runs/reliability.h"
#include "shell/input.h"
#include "shell/timer.h"

namespace {

constexpr int16_t kIntervalSeconds = 6;

void BlankScreen() {
    ClearScreen(0);
    DrawRect(0, 0, GetMaxScrX(), GetMaxScrY(), 0);
}

// Runs the selected items once; true when one failed with HALT set.
bool RunOneLoop(const DgMenuItem *items) {
    DgReliabilityStateRecord &s = DgReliabilityState;
    bool stop = false;
    for (int i = 0; i < s.nItems && i < kMenuMaxRows; ++i) {
        DgItemResult &r = s.aItems[i];
        if (r.bMarked == 0) continue;
        BlankScreen();
        ++r.nRuns;
        int32_t v = items[i].pfnTest();
        r.nResult = v;
        if (v != 0) continue;
        ++r.nFails;
        // The rest of this loop's items still run.
        if (s.wErrHalt == 1) stop = true;
    }
    return stop;
}

// Space arrives as a type-16 entry.
bool IsInterrupt(const DgEvent &ev) {
    if (ev.type == kEvPenGroup) return true;
    if (ev.type != kEvKeyGroup) return false;
    // The low byte only, where the chamber's step takes the whole code.
    return DgKeyGroupHasOther(&ev, [](uint16_t code) { return (code & 0xFF) == 0x20; });
}

} // namespace

int32_t DgReliabilityRunTable(const DgMenuItem *items) {
    DgReliabilityStateRecord &s = DgReliabilityState;
    bool stop = false;
    while (!stop) {
        OSSleep(0);
        if (s.dwLoopsPast >= s.dwLoopTarget) break;
        stop = RunOneLoop(items);
        if (!stop && DgMtbfInterval() == 1) stop = true;
        ++s.dwLoopsPast; // the loop that stopped the run counts too
    }
    return 1;
}

int DgMtbfInterval() {
    int maxX = GetMaxScrX();
    int16_t mid = static_cast<int16_t>((maxX + 1) / 2), width = static_cast<int16_t>(maxX - 4);
    DgDrainInput();
    BlankScreen();
    WriteAlignString(mid, 60, "MTBF RUNNING", width, 2, DgTextColor());
    WriteAlignString(mid, 80, "PRESS SPACE TO INTERRUPT...", width, 2, DgTextColor());
    DgTime start;
    DgTimerStart(&start);
    for (;;) {
        DgSleep(0);
        if (DgTimerElapsed(&start, kIntervalSeconds)) return 0;
        DgEvent ev;
        std::memset(&ev, 0, sizeof ev);
        if (TestPendEvent(&ev) != 1 && TestKeyEvent(&ev) != 1) continue;
        GetEvent(&ev);
        if (IsInterrupt(ev)) return 1;
    }
}
