// Boot checksum, ROM sums in windows, the running system image's record and first block, and
// the boot and system line of the flash utility.
#include "production/checksum.h"

#include <cstdio>
#include <cstring>

#include "platform/cpu.h"
#include "platform/nand.h"
#include "platform/sdklib.h"
#include "production/nand.h"
#include "shell/input.h"

static DgImageHeader g_ImageHeader;
static DgSetvInfo g_KernelSetv;

int16_t DgBootCheckSum(uint16_t *stored, uint16_t *computed) {
    // Cleared: whatever the reader cannot fill (a chip that ends early) sums as zeros.
    auto *buf = static_cast<uint8_t *>(lcalloc(1, kBootAreaSize));
    if (buf == nullptr) return 0; // nothing was compared: not a match
    DgReadBootArea(buf, kBootAreaSize);
    std::memset(buf + 0x2000, 0xFF, 0x2000);
    uint16_t wComputed = DgByteSum16(buf, kBootAreaSize);
    DgBootTail tail;
    std::memcpy(&tail, buf + kBootAreaSize - sizeof tail, sizeof tail);
    if (stored) *stored = tail.wBootSum;
    if (computed) *computed = wComputed;
    _lfree(buf);
    return wComputed == tail.wBootSum ? 1 : 0;
}

static uint32_t Low(uint64_t a) {
    return static_cast<uint32_t>(a);
}
static uint32_t High(uint64_t a) {
    return static_cast<uint32_t>(a >> 32);
}

uint16_t DgRomCheckSum(uint64_t startAddr, uint32_t checkSize) {
    WriteComDebugMsg("startAddr =%x\n", static_cast<unsigned>(Low(startAddr)));
    WriteComDebugMsg("checkSize =%x\n", static_cast<unsigned>(checkSize));
    WriteComDebugMsg("SROM_WINDOW =%x\n", static_cast<unsigned>(kRomWindow));
    uint16_t sum = 0;
    for (; checkSize >= kRomWindow; checkSize -= kRomWindow, startAddr += kRomWindow)
        sum = static_cast<uint16_t>(sum +
                                    DataRomCheckSum(Low(startAddr), High(startAddr), kRomWindow));
    if (checkSize != 0)
        sum = static_cast<uint16_t>(sum +
                                    DataRomCheckSum(Low(startAddr), High(startAddr), checkSize));
    WriteComDebugMsg("checksum =%x\n", sum);
    return sum;
}

// One look for the leave key: true when it was pressed. Other events are dropped.
static bool LeaveKeyPressed() {
    DgEvent ev;
    std::memset(&ev, 0, sizeof ev);
    if (TestKeyEvent(&ev) != 1) return false;
    GetEvent(&ev);
    return ev.type == kEvKeySingle && ev.dwData == 1;
}

uint16_t DgRomCheckSumBreak(uint64_t addr, uint32_t size, uint16_t *stop) {
    uint16_t sum = 0;
    for (; size >= kRomWindow; size -= kRomWindow, addr += kRomWindow) {
        if (*stop != kStopNever && LeaveKeyPressed()) {
            *stop = 1;
            return 0;
        }
        sum = static_cast<uint16_t>(sum + DataRomCheckSum(Low(addr), High(addr), kRomWindow));
    }
    if (size != 0) sum = static_cast<uint16_t>(sum + DataRomCheckSum(Low(addr), High(addr), size));
    return sum;
}

// Copies bytes of the RAM; false when the range is not RAM (nothing is copied then).
static bool CopyFromRam(uint32_t phys, void *dest, uint32_t size) {
    DgPhysWindow win;
    if ((size & 1) != 0 || DgPhysMap(phys, size, &win) != 0) return false;
    auto *out = static_cast<uint8_t *>(dest);
    for (uint32_t i = 0; i < size; i += 2) {
        uint16_t w = DgPhysRead16(&win, phys + i);
        out[i] = static_cast<uint8_t>(w);
        out[i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return true;
}

const DgImageHeader *DgGetImageHeader() {
    if (!CopyFromRam(kImageRamBase, &g_ImageHeader, sizeof g_ImageHeader))
        std::memset(&g_ImageHeader, 0, sizeof g_ImageHeader);
    return &g_ImageHeader;
}

static uint64_t TotalSize(const DgSetvInfo *s) {
    return static_cast<uint64_t>(s->totalSzHigh) << 32 | s->totalSz;
}

DgSetvInfo *DgGetKernelSetv() {
    uint32_t size = DgGetImageHeader()->dwImageSize;
    std::memset(&g_KernelSetv, 0, sizeof g_KernelSetv);
    // An image too small for its trailer has no record: all zeros, no table.
    uint32_t record = kImageRamBase + size - kImageTrailer;
    if (size >= kImageTrailer && !CopyFromRam(record, &g_KernelSetv, kSetvStoredSize))
        std::memset(&g_KernelSetv, 0, sizeof g_KernelSetv);
    g_KernelSetv.pBlockSum = nullptr;
    if (TotalSize(&g_KernelSetv) == 0) {
        g_KernelSetv.totalSz = g_KernelSetv.dwAltSz;
        g_KernelSetv.totalSzHigh = g_KernelSetv.dwAltSzHigh;
    }
    uint64_t total = TotalSize(&g_KernelSetv), bs = g_KernelSetv.blockSz;
    uint64_t count = bs ? (total + bs - 1) / bs : 0;
    // A count past the program's 16-bit block numbers is no table (nor is one the RAM
    // cannot hold: the copy below fails then).
    if (count == 0 || count > 0x7FFF) return &g_KernelSetv;
    auto *table = static_cast<uint32_t *>(lcalloc(static_cast<uint32_t>(count), 4));
    if (table && !CopyFromRam(record + kSetvStoredSize, table, static_cast<uint32_t>(count * 4))) {
        _lfree(table);
        table = nullptr;
    }
    g_KernelSetv.pBlockSum = table;
    return &g_KernelSetv;
}

void DgFreeSetvTable(DgSetvInfo *info) {
    if (info->pBlockSum) _lfree(info->pBlockSum);
    info->pBlockSum = nullptr;
}

int16_t DgKernelCheckSum(uint16_t *expected, uint16_t *computed) {
    uint32_t size = kRomWindow;
    DgSetvInfo *setv = DgGetKernelSetv();
    if (setv->blockSz != 0) size = setv->blockSz;
    WriteComDebugMsg("Diag KernelCheckSum - size : %X \n", static_cast<unsigned>(size));
    bool haveTable = setv->pBlockSum != nullptr;
    uint16_t wExpected = haveTable ? static_cast<uint16_t>(setv->pBlockSum[0]) : 0;
    DgFreeSetvTable(setv);
    WriteComDebugMsg("def =%x\n ", wExpected);
    uint16_t wComputed = DgRomCheckSum(0, size);
    if (expected) *expected = wExpected;
    if (computed) *computed = wComputed;
    if (!haveTable) WriteComDebugMsg("Diag KernelCheckSum - no block table\n");
    return haveTable && wComputed == wExpected ? 1 : 0;
}

// "%04X" 8 pixels after x; the computed value carries the mismatch mark.
static int16_t WriteSum(int16_t x, uint16_t value, bool mark) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    uint16_t attr = static_cast<uint16_t>(DgTextColor() | (mark ? kTextFailure : 0));
    return WriteAlignString(x, 4, text, static_cast<int16_t>(GetMaxScrX() - x), 0, attr);
}

static void WriteSumLine(int16_t x, const char *label, uint16_t first, uint16_t second, bool ok) {
    int16_t e =
        WriteAlignString(x, 4, label, static_cast<int16_t>(GetMaxScrX() - x), 0, DgTextColor());
    e = WriteSum(static_cast<int16_t>(e + 8), first, false);
    WriteSum(static_cast<int16_t>(e + 8), second, !ok);
}

int16_t DgBootBiosCheck(int16_t show) {
    uint16_t wFirst = 0, wSecond = 0;
    int16_t flashOk = DgKernelCheckSum(&wFirst, &wSecond);
    if (show) WriteSumLine(5, "FLASH", wFirst, wSecond, flashOk != 0);
    wFirst = wSecond = 0;
    int16_t bootOk = DgBootCheckSum(&wFirst, &wSecond);
    if (show)
        WriteSumLine(static_cast<int16_t>((GetMaxScrX() + 1) / 2), "BOOT", wFirst, wSecond,
                     bootOk != 0);
    return flashOk == 1 && bootOk == 1 ? 1 : 0;
}
