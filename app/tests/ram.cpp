// RAM write/verify test: the in-place sweep of the main RAM and the screens around it.
// Each halfword holds the pattern only between its own write and its restore.
#include "tests/ram.h"

#include "platform/cpu.h"
#include "platform/sdklib.h"
#include "shell/input.h"

static uint32_t dwRamErrAddr = 0; // kept across passing sweeps

struct RamExclusion {
    uint32_t dwLo; // inclusive
    uint32_t dwHi; // exclusive; a window whose bounds wrapped (lo > hi) excludes nothing
};

static bool Excluded(const RamExclusion *x, uint32_t p) {
    return p >= x->dwLo && p < x->dwHi;
}

// The first halfword address at or after a bound (the sweep visits even addresses only).
static uint32_t EvenFrom(uint32_t bound) {
    return bound + (bound & 1);
}

// Where the sweep's view of [p, end) next changes: the nearest bound of an exclusion window
// or a fault range above p, else end. Between two such points every halfword is treated
// alike, so each stretch runs in one tight loop.
static uint32_t NextChange(uint32_t p, uint32_t end, const RamExclusion *ex, int nEx,
                           const DgPhysWindow *win) {
    uint32_t next = end;
    auto consider = [&](uint32_t bound) {
        uint32_t b = EvenFrom(bound);
        if (b > p && b < next) next = b;
    };
    for (int i = 0; i < nEx; ++i) {
        consider(ex[i].dwLo);
        consider(ex[i].dwHi);
    }
    for (uint32_t i = 0; i < win->nFaults; ++i) {
        consider(win->pFaults[i].dwFrom);
        consider(win->pFaults[i].dwTo);
    }
    return next;
}

static bool FaultCovers(const DgPhysWindow *win, uint32_t p) {
    for (uint32_t i = 0; i < win->nFaults; ++i)
        if (p >= win->pFaults[i].dwFrom && p < win->pFaults[i].dwTo) return true;
    return false;
}

// Saves, writes, reads back and restores each halfword of [from, to) of a stretch that a
// data-line fault covers; the first that does not read back gets its saved value again and
// is returned; 0 when all did.
static uint32_t SweepFaulty(const DgPhysWindow *win, uint32_t from, uint32_t to, uint16_t wValue) {
    for (uint32_t p = from; p < to; p += 2) {
        uint16_t wSaved = DgPhysRead16(win, p);
        DgPhysWrite16(win, p, wValue);
        if (DgPhysRead16(win, p) != wValue) {
            DgPhysWrite16(win, p, wSaved);
            return p;
        }
        DgPhysWrite16(win, p, wSaved);
    }
    return 0;
}

// One halfword saved, written, read back and restored; true when it read back.
static inline bool HoldsValue(volatile uint16_t *q, uint16_t wValue) {
    uint16_t wSaved = *q;
    *q = wValue;
    uint16_t wRead = *q;
    *q = wSaved;
    return wRead == wValue;
}

// The same for a stretch without faults, where the data lines deliver what the cells hold:
// one halfword load, store, load and store per address and nothing else. Four addresses a
// turn, each checked before the next is touched: the loop's counting costs a quarter.
static uint32_t SweepClean(const DgPhysWindow *win, uint32_t from, uint32_t to, uint16_t wValue) {
    volatile uint16_t *const first = win->pwData + ((from - win->dwPhys) >> 1);
    volatile uint16_t *const end = first + ((to - from) >> 1);
    volatile uint16_t *q = first;
    while (end - q >= 4 && HoldsValue(q, wValue) && HoldsValue(q + 1, wValue) &&
           HoldsValue(q + 2, wValue) && HoldsValue(q + 3, wValue))
        q += 4;
    while (q != end && HoldsValue(q, wValue))
        ++q;
    return q == end ? 0 : from + static_cast<uint32_t>(q - first) * 2;
}

int16_t DgRamWriteVerify(int pattern) {
    const uint16_t wValue = static_cast<uint16_t>(pattern & 0xFF); // 0x00pp, high byte zero
    // The saved halfword lives in this frame; the frame stands for it.
    uint32_t dwLocal = DgVirtToPhys(__builtin_frame_address(0));
    uint32_t dwEntry = DgVirtToPhys(reinterpret_cast<const void *>(&DgRamWriteVerify));
    const RamExclusion ex[2] = {
        {dwLocal - kRamStackBelow, dwLocal - kRamStackBelow + kRamStackSpan},
        {dwEntry - kRamCodeSide, dwEntry + kRamCodeSide}};
    DgPhysWindow win;
    if (DgPhysMap(kRamTestStart, kRamTestEnd - kRamTestStart, &win) != 0) {
        dwRamErrAddr = kRamTestStart; // the window itself cannot be reached
        return 0;
    }
    uint32_t dwStatus = DgIrqDisable();
    for (uint32_t p = kRamTestStart; p < kRamTestEnd;) {
        uint32_t next = NextChange(p, kRamTestEnd, ex, 2, &win);
        if (!Excluded(&ex[0], p) && !Excluded(&ex[1], p)) {
            // A stretch no data-line fault covers tests nothing but the read-back.
            uint32_t bad = FaultCovers(&win, p) ? SweepFaulty(&win, p, next, wValue)
                                                : SweepClean(&win, p, next, wValue);
            if (bad != 0) {
                dwRamErrAddr = bad;
                DgIrqRestore(dwStatus);
                return 0;
            }
        }
        p = next;
    }
    // Delay needs the timer interrupt: the mask goes before the pause.
    DgIrqRestore(dwStatus);
    Delay(200);
    return 1;
}

uint32_t DgRamErrorAddress() {
    return dwRamErrAddr;
}

struct RamStep {
    uint8_t bPattern;
    const char *pszLabel;
};

static const RamStep kRamSteps[] = {{0x00, "0x00"}, {0x55, "0x55"}, {0xAA, "0xAA"}, {0xFF, "0xFF"}};

static void RamFrame(int maxX, int maxY) {
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY), 0);
}

int32_t DgRamFullTest() {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    int16_t mid = static_cast<int16_t>((maxX + 1) / 2), width = static_cast<int16_t>(maxX - 4);
    for (const RamStep &step : kRamSteps) {
        Delay(10);
        RamFrame(maxX, maxY);
        WriteAlignString(mid, 80, step.pszLabel, width, 2, DgTextColor());
        ClearSetArea(10, 40, static_cast<int16_t>(maxX - 9), 60, 0);
        WriteAlignString(mid, 40, "-= WRITE & VERIFY RAM =-", width, 2, DgTextColor());
        PrintfXY(8, 20, "WRITING 0x%X AND VERIFING...", step.bPattern);
        if (DgRamWriteVerify(step.bPattern) == 0) {
            WriteAlignString(mid, 120, "-= VERTIFY FAILURE !!!=-", width, 2, DgTextColor());
            Delay(300);
            return 0;
        }
        Delay(200);
    }
    return 1;
}

int32_t DgRamPatternPair() {
    static const uint8_t kPair[] = {0x55, 0xAA};
    for (uint8_t pattern : kPair) {
        if (DgRamWriteVerify(pattern) != 0) continue;
        PrintfXY(10, 100, "Error Address: %lXH", static_cast<unsigned long>(DgRamErrorAddress()));
        return 0;
    }
    return 1;
}

static int32_t SramRow(int pattern, const char *text) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    RamFrame(maxX, maxY);
    WriteAlignString(8, 20, text, static_cast<int16_t>(maxX - 8), 0, DgTextColor());
    return DgRamWriteVerify(pattern);
}

int32_t DgSramRow00() {
    return SramRow(0x00, "WRITING 0x00 AND VERIFING...");
}
int32_t DgSramRow55() {
    return SramRow(0x55, "WRITING 0x55 AND VERIFING...");
}
int32_t DgSramRowAA() {
    return SramRow(0xAA, "WRITING 0xAA AND VERIFING...");
}
int32_t DgSramRowFF() {
    return SramRow(0xFF, "WRITING 0xFF AND VERIFING...");
}
