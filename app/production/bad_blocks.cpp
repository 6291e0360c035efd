// Bad-block checks: the NAND driver's per-chip listing and the per-disk scan through the
// flash translation layer, which stands in when the driver cannot be opened.
#include <cstdio>

#include "platform/ioctl.h"
#include "platform/sdklib.h"
#include "production/nand.h"
#include "shell/input.h"

// Shows bad blocks on the screen and answers 1 when none were found, 0 when some were or the check
// broke off. DgFlashBadBlockCheck asks the NAND driver chip by chip; when the driver does not
// open, it hands over to DgFtlBadBlockCheck for disk 0. That one gathers the block count of each
// disk first, then has ScanDisk test the blocks one at a time. Both paths print block numbers in
// 40-pixel columns, and a finished check waits for a key.
int16_t DgCenterMessage(const char *text) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), static_cast<int16_t>((maxY + 1) / 2),
                     text, static_cast<int16_t>(maxX), 2, DgTextColor());
    // 300 ticks of 10 ms keep the message up for 3 seconds; no key is awaited.
    Delay(300);
    return 0;
}

static void WriteLine(int16_t x, int16_t y, const char *text) {
    // The width is what remains right of x: with maxX 319 and x 5 it is 314.
    WriteAlignString(x, y, text, static_cast<int16_t>(GetMaxScrX() - x), 0, DgTextColor());
}

static void WriteCentred(int16_t y, const char *text) {
    int maxX = GetMaxScrX();
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), y, text, static_cast<int16_t>(maxX), 2,
                     DgTextColor());
}

// One 32-bit answer of a control call with the chip number as its input (none: in is null).
static bool AskDriver(DgHandle h, uint32_t code, uint32_t *chip, void *out, uint32_t outSize) {
    uint32_t returned = 0;
    return DeviceIoControl(h, code, chip, chip ? 4 : 0, out, outSize, &returned, nullptr) != 0;
}

// The driver's answers could not be had: the listing cannot say anything of the chips.
static int32_t DriverFailed(DgHandle h) {
    // The handle is closed here, so callers return at once and must not close it again; a list
    // buffer has to be freed before the call.
    CloseHandle(h);
    WriteLine(5, 20, "NAND DRIVER CALL FAILED.");
    WriteComDebugMsg("VNL control call failed\n");
    DgWaitKey();
    return 0;
}

static void ListBadBlocks(const uint16_t *list, uint32_t n) {
    int maxX = GetMaxScrX();
    int x = 5, y = 40;
    char num[8];
    for (uint32_t i = 0; i < n; ++i) {
        std::snprintf(num, sizeof num, "%4d", list[i]);
        WriteLine(static_cast<int16_t>(x), static_cast<int16_t>(y), num);
        x += 40;
        // A new row starts when the next column would not fit: with maxX 319 the columns run from
        // 5 to 245, as 285 exceeds 280.
        if (x > maxX - 39) {
            x = 5;
            y += 20;
        }
    }
}

int32_t DgFlashBadBlockCheck() {
    int32_t result = 1;
    ClearScreen(0);
    WriteCentred(2, "CHECKING BAD BLOCK ...");
    DgHandle h = CreateFile(kDevNand, 0x80000000, 1, nullptr, kDevOpenExisting, 0x80, nullptr);
    if (h == nullptr || h == InvalidHandle()) return DgFtlBadBlockCheck(0, 0);
    uint32_t chips = 0;
    if (!AskDriver(h, kIoctlNandChipCount, nullptr, &chips, 4)) return DriverFailed(h);
    char line[64];
    for (uint32_t c = 0; c < chips; ++c) {
        uint32_t n = 0;
        if (!AskDriver(h, kIoctlNandBadCount, &c, &n, 4)) return DriverFailed(h);
        ClearSetArea(0, 20, GetMaxScrX(), GetMaxScrY(), 0);
        if (n == 0) {
            std::snprintf(line, sizeof line, "CHIP %d : NO BAD BLOCK.", static_cast<int>(c));
            WriteLine(5, 20, line);
        } else {
            result = 0;
            // The bound keeps n * 2, the list's size in bytes, well inside 32 bits; a larger count
            // takes the same path as a failed allocation.
            auto *pBadBlock = static_cast<uint16_t *>(n < 0x8000000 ? lmalloc(n * 2) : nullptr);
            if (pBadBlock == nullptr) {
                CloseHandle(h);
                DgCenterMessage("ALLOC MEMORY pBadBlock FAILURE.");
                return 0;
            }
            if (!AskDriver(h, kIoctlNandBadList, &c, pBadBlock, n * 2)) {
                _lfree(pBadBlock);
                return DriverFailed(h);
            }
            std::snprintf(line, sizeof line,
                          "CHIP %d BADBLK SUM : %d & BAD BLK :", static_cast<int>(c),
                          static_cast<int>(n));
            WriteLine(5, 20, line);
            ListBadBlocks(pBadBlock, n);
            _lfree(pBadBlock);
        }
        // The last chip is left out because the wait after "CHECK END." keeps its result on
        // screen.
        if (c + 1 < chips) DgWaitKey();
    }
    CloseHandle(h);
    ClearSetArea(2, 0, static_cast<int16_t>(GetMaxScrX() - 2), 20, 0);
    WriteCentred(2, "CHECK END.");
    DgWaitKey();
    return result;
}

static const char *DiskName(int d) {
    return d == 0 ? "FLASH CHIP" : "SDC FLASH";
}

// One disk's scan; the list pages back to y0 when it reaches the bottom.
static uint32_t ScanDisk(int16_t d, int16_t first, int16_t last, uint32_t blocks) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    char line[64];
    // Each disk has its own status row, and the list starts below them all: for disks 0 to 2 the
    // rows are 22, 42 and 62, and y0 is 80.
    int16_t lineY = static_cast<int16_t>((d - first) * 20 + 22);
    std::snprintf(line, sizeof line, "CHECKING %s...", DiskName(d));
    WriteLine(5, lineY, line);
    int y0 = (last - first + 1) * 20 + 20, x = 5, y = y0;
    ClearSetArea(5, static_cast<int16_t>(y0), static_cast<int16_t>(maxX - 2),
                 static_cast<int16_t>(maxY - 2), 0);
    uint32_t count = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
        int16_t v = FTL_CheckBadBlock(d, b);
        if (v == kFtlScanEnd) break;
        if (v != kFtlBadBlock) continue;
        std::snprintf(line, sizeof line, "%4d", static_cast<int>(b));
        WriteLine(static_cast<int16_t>(x), static_cast<int16_t>(y), line);
        ++count;
        x += 40;
        if (x > maxX - 39) {
            x = 5;
            y += 20;
        }
        // With maxY 239 and y0 40, rows 40 to 220 are used. Reaching 240 holds the full page for 2
        // seconds, then the list restarts at y0; count runs on across pages.
        if (y > maxY - 19) {
            y = y0;
            Delay(200);
            ClearSetArea(3, static_cast<int16_t>(y0), static_cast<int16_t>(maxX - 2),
                         static_cast<int16_t>(maxY - 2), 0);
        }
    }
    // Written at lineY, so the total takes the place of the "CHECKING" text.
    std::snprintf(line, sizeof line, "%s TOTAL BAD BLOCKS is %4ld", DiskName(d),
                  static_cast<long>(count));
    WriteLine(5, lineY, line);
    Delay(200);
    return count;
}

int16_t DgFtlBadBlockCheck(int16_t first, int16_t last) {
    constexpr int16_t kLastDisk = 2;
    // These limits also keep d a valid index into counts.
    if (first < 0 || last > kLastDisk || first > last) return 0;
    int16_t result = 1;
    uint32_t counts[kLastDisk + 1] = {};
    for (int16_t d = first; d <= last; ++d) {
        // FTL_CheckParameter describes the current disk, so each disk must be selected before its
        // count is read. A disk that cannot be selected ends the check before any scan.
        if (_setdisk(d) == -1) {
            WriteCentred(62, "SET DISK FAILURE.");
            Delay(200);
            return 0;
        }
        DgFtlParams params = {};
        FTL_CheckParameter(&params);
        counts[d] = params.dwBlockCount;
    }
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY), 0);
    DrawLine(0, 20, static_cast<int16_t>(maxX + 1), 20, 0);
    WriteCentred(2, "FLASH BAD BLOCK CHECK");
    for (int16_t d = first; d <= last; ++d)
        if (ScanDisk(d, first, last, counts[d]) != 0) result = 0;
    DgWaitKey();
    return result;
}
