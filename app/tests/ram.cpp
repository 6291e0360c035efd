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

int16_t DgRamWriteVerify(int pattern) {
    const uint16_t wValue = static_cast<uint16_t>(pattern & 0xFF); // 0x00pp, high byte zero
    // The saved halfword lives in this frame; the frame stands for it.
    uint32_t dwLocal = DgVirtToPhys(__builtin_frame_address(0));
    uint32_t dwEntry = DgVirtToPhys(reinterpret_cast<const void *>(&DgRamWriteVerify));
    RamExclusion stack = {dwLocal - kRamStackBelow, dwLocal - kRamStackBelow + kRamStackSpan};
    RamExclusion code = {dwEntry - kRamCodeSide, dwEntry + kRamCodeSide};
    DgPhysWindow win;
    if (DgPhysMap(kRamTestStart, kRamTestEnd - kRamTestStart, &win) != 0) {
        dwRamErrAddr = kRamTestStart; // the window itself cannot be reached
        return 0;
    }
    uint32_t dwStatus = DgIrqDisable();
    for (uint32_t p = kRamTestStart; p < kRamTestEnd; p += 2) {
        if (Excluded(&stack, p) || Excluded(&code, p)) continue;
        uint16_t wSaved = DgPhysRead16(&win, p);
        DgPhysWrite16(&win, p, wValue);
        if (DgPhysRead16(&win, p) != wValue) {
            DgPhysWrite16(&win, p, wSaved);
            dwRamErrAddr = p;
            DgIrqRestore(dwStatus);
            return 0;
        }
        DgPhysWrite16(&win, p, wSaved);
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
