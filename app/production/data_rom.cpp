// The data-ROM check: the two set-version files at 0x100000, every block of both sets
// against the joined checksum table, shown as a grid of blocks or as a progress bar.
#include <cstdio>
#include <cstring>

#include "platform/nand.h"
#include "platform/sdklib.h"
#include "production/checksum.h"
#include "production/nand.h"
#include "shell/input.h"
#include "shell/progress.h"

// Checks the data ROM block by block against checksum tables stored in two sets. DgFlashDataCheck
// drives it: ReadSets reads both records and joins their tables, the loop sums the ROM along one
// running address, and FreeRun releases the tables. Set 2 is located from the size of set 1, so
// set 1 must be read first. In grid mode a DgGridState carries the next free cell between
// DgBlockGrid calls, so the empty grid has to be drawn before any sums.
constexpr uint64_t kMaxSetBlocks = 0x7FFF; // block counts are signed 16-bit

static bool OpenFailed(DgRomFile f) {
    return f == 0 || f == -1;
}

// Returns the number of blocks, 0 when the set cannot be used. The count can be above 0 while
// pBlockSum is null, so callers test both. A failed open writes neither the record nor *last;
// ReadSets zeroes them beforehand.
int16_t DgGetSetvInfo(uint64_t dataAddr, DgSetvInfo *pVerData, uint32_t *last) {
    WriteComDebugMsg("data_addr = %x\n", static_cast<unsigned>(dataAddr));
    DgRomFile f =
        _OpenFileEx(static_cast<uint32_t>(dataAddr), static_cast<uint32_t>(dataAddr >> 32), 1);
    WriteComDebugMsg("DgGetSetvInfo22222\n");
    if (OpenFailed(f)) return 0;
    // The stored record ends at byte 96, where this pointer begins, so the read below does not set
    // it.
    pVerData->pBlockSum = nullptr;
    int16_t count = 0;
    // A record that cannot be read whole counts no blocks: the check cannot use the set.
    if (_ReadFile(f, pVerData, kSetvStoredSize) == static_cast<int32_t>(kSetvStoredSize) &&
        pVerData->blockSz != 0) {
        WriteComDebugMsg("nTotalSz= %x\n", static_cast<unsigned>(pVerData->totalSz));
        WriteComDebugMsg("pVer_data->blockSz =%x\n", static_cast<unsigned>(pVerData->blockSz));
        WriteComDebugMsg("pVer_data->totalSz =%x\n", static_cast<unsigned>(pVerData->totalSz));
        WriteComDebugMsg("pVer_data->totalSzHigh =%x\n",
                         static_cast<unsigned>(pVerData->totalSzHigh));
        uint64_t total = static_cast<uint64_t>(pVerData->totalSzHigh) << 32 | pVerData->totalSz;
        if (total == 0)
            total = static_cast<uint64_t>(pVerData->dwAltSzHigh) << 32 | pVerData->dwAltSz;
        // Rounds up so that a part block counts: 0x500000 bytes in blocks of 0x200000 give 3
        // blocks and a last one of 0x100000. A remainder of 0 means the last block is whole.
        uint64_t blocks = (total + pVerData->blockSz - 1) / pVerData->blockSz;
        if (blocks > kMaxSetBlocks) {
            WriteComDebugMsg("set of %lu blocks: too many\n", static_cast<unsigned long>(blocks));
        } else {
            count = static_cast<int16_t>(blocks);
            *last = static_cast<uint32_t>(total % pVerData->blockSz);
        }
    }
    if (count > 0) {
        uint32_t bytes = static_cast<uint32_t>(count) * 4;
        pVerData->pBlockSum = static_cast<uint32_t *>(lmalloc(bytes));
        if (pVerData->pBlockSum &&
            _ReadFile(f, pVerData->pBlockSum, bytes) != static_cast<int32_t>(bytes)) {
            _lfree(pVerData->pBlockSum); // a table cut short compares nothing
            pVerData->pBlockSum = nullptr;
        }
    }
    _CloseFile(f);
    return count;
}

static void GridText(int16_t x, int16_t y, const char *text, uint16_t attr, int16_t limit) {
    WriteAlignString(x, y, text, limit, 0, attr);
}

static void GridText(int16_t x, int16_t y, const char *text, uint16_t attr) {
    GridText(x, y, text, attr, static_cast<int16_t>(GetMaxScrX() - x));
}

// Labels use the same step of 13 and the same wrap test as the sums in DgBlockGrid; change both
// together, or sums land beside the wrong label.
static void DrawGrid(DgGridState *s, int maxX, int maxY) {
    ClearScreen(0);
    DrawLine(0, 21, static_cast<int16_t>(maxX), 21, 0);
    DrawLine(24, 21, 24, static_cast<int16_t>(maxY), 0);
    s->nColumns = static_cast<int16_t>(s->nBlocks > 57 ? 4 : s->nBlocks > 38 ? 3 : 2);
    int w = (maxX + 1) / s->nColumns;
    for (int k = 1; k < s->nColumns; ++k) {
        DrawLine(static_cast<int16_t>(k * w), 21, static_cast<int16_t>(k * w),
                 static_cast<int16_t>(maxY), 0);
        DrawLine(static_cast<int16_t>(k * w + 24), 21, static_cast<int16_t>(k * w + 24),
                 static_cast<int16_t>(maxY), 0);
    }
    int x = 5, y = 23;
    char text[12];
    for (int i = 1; i <= s->nBlocks; ++i) {
        std::snprintf(text, sizeof text, "%d", s->pLabels ? s->pLabels[i - 1] : i);
        GridText(static_cast<int16_t>(x), static_cast<int16_t>(y), text, DgTextColor());
        y += 13;
        if (y + 13 >= maxY) {
            y = 23;
            x += w;
        }
    }
    s->nStoredX = 32;
    s->nComputedX = 76;
    s->nY = 23;
}

// Draws one block's two sums in the current cell, then moves to the next. No block number is
// passed, so calls must come in block order, one for each block.
void DgBlockGrid(DgGridState *s) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    if (s->nMark == -1) {
        DrawGrid(s, maxX, maxY);
        return;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%4X", s->wStored);
    GridText(s->nStoredX, s->nY, text, DgTextColor());
    std::snprintf(text, sizeof text, "%4X", s->wComputed);
    GridText(s->nComputedX, s->nY, text,
             static_cast<uint16_t>(DgTextColor() | (s->nMark == 1 ? kTextFailure : 0)));
    s->nY = static_cast<int16_t>(s->nY + 13);
    if (s->nY + 13 >= maxY) {
        int w = (maxX + 1) / (s->nColumns > 0 ? s->nColumns : 2);
        s->nY = 23;
        s->nStoredX = static_cast<int16_t>(s->nStoredX + w);
        s->nComputedX = static_cast<int16_t>(s->nComputedX + w);
    }
}

// The two sets of one run and their joined table.
struct DataRomRun {
    DgSetvInfo set1, set2;
    uint32_t last1, last2;
    int16_t count1, count2;
    int16_t nComparable; // the leading blocks whose stored sums the joined table holds
    uint32_t *pJoined;
};

// Also works on a partly filled run, because ReadSets clears the pointers before it allocates.
static void FreeRun(DataRomRun *r) {
    DgFreeSetvTable(&r->set1);
    DgFreeSetvTable(&r->set2);
    if (r->pJoined) _lfree(r->pJoined);
    r->pJoined = nullptr;
}

// Both sets and their tables, joined as far as they could be read: true when both sets
// and every table are there. A set that cannot be opened counts no blocks.
static bool ReadSets(DataRomRun *r) {
    std::memset(r, 0, sizeof *r);
    r->count1 = DgGetSetvInfo(kDataRomBase, &r->set1, &r->last1);
    // The size of set 1 is also the distance to set 2: two blocks of 0x200000 and a last one of
    // 0x100000 make 0x500000, so set 2 opens at 0x600000.
    uint64_t size1 = r->last1 ? (r->count1 - 1ull) * r->set1.blockSz + r->last1
                              : static_cast<uint64_t>(r->count1) * r->set1.blockSz;
    if (r->count1 > 0) r->count2 = DgGetSetvInfo(kDataRomBase + size1, &r->set2, &r->last2);
    bool table1 = r->count1 > 0 && r->set1.pBlockSum, table2 = r->count2 > 0 && r->set2.pBlockSum;
    // The joined table starts with block 0 of set 1, so without table 1 nothing is comparable,
    // even if table 2 was read.
    int comparable = table1 ? r->count1 + (table2 ? r->count2 : 0) : 0;
    if (comparable > 0) r->pJoined = static_cast<uint32_t *>(lmalloc(comparable * 4u));
    if (!r->pJoined) return false;
    std::memcpy(r->pJoined, r->set1.pBlockSum, r->count1 * 4u);
    if (table2) std::memcpy(r->pJoined + r->count1, r->set2.pBlockSum, r->count2 * 4u);
    r->nComparable = static_cast<int16_t>(comparable);
    return table1 && table2;
}

// In the grid's next free value cells, within their column: the sets could not be read.
static void ShowUnreadable(const DgGridState *g) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    int w = (maxX + 1) / (g->nColumns > 0 ? g->nColumns : 2);
    int x = g->nStoredX, y = g->nY;
    if (y + 26 >= maxY) { // the two lines start the next column
        x += w;
        y = 23;
    }
    // Taking off the 32 pixels before the stored sums lets the division give the column: with w =
    // 120 and x = 152 it is column 1, right is 238 and the text gets 86 pixels.
    int right = ((x - 32) / w + 1) * w - 2;
    static const char *const kLines[] = {"DATA ROM", "CANNOT BE READ."};
    uint16_t attr = static_cast<uint16_t>(DgTextColor() | kTextFailure);
    for (const char *line : kLines) {
        if (right > x)
            GridText(static_cast<int16_t>(x), static_cast<int16_t>(y), line, attr,
                     static_cast<int16_t>(right - x));
        y += 13;
    }
}

// Neighbouring spans share their bounds, so the bar has no gaps: three blocks give 0 to 33, 33 to
// 66 and 66 to 100.
static void ShowProgress(int p, int total, bool mismatch) {
    int maxX = GetMaxScrX();
    int16_t mid = static_cast<int16_t>((maxX + 1) / 2);
    ClearSetArea(10, 140, static_cast<int16_t>(maxX - 9), 158, 0);
    char text[24];
    std::snprintf(text, sizeof text, "%d/%d", p + 1, total);
    WriteAlignString(mid, 140, text, static_cast<int16_t>(maxX - mid), 0, DgTextColor());
    DgProgressSpan(p * 100 / total, (p + 1) * 100 / total, mismatch ? 0xFF0000 : -1);
}

int16_t DgFlashDataCheck(int16_t mode) {
    DataRomRun run;
    // Sets that cannot be read are no pass, but the screen, the boot line and the final
    // wait stay as they are; the blocks that can be compared still are.
    bool whole = ReadSets(&run);
    if (!whole) WriteComDebugMsg("data ROM: a set cannot be read\n");
    int total = run.count1 + run.count2;
    uint16_t stop = 0;
    int16_t bootOk = 1;
    DgGridState grid = {};
    if (mode == 0) {
        DgProgressBar(0);
        // With this stop word DgRomCheckSumBreak does not look for the leave key.
        stop = kStopNever;
    } else if (mode == 1) {
        grid.nBlocks = static_cast<int16_t>(total);
        grid.nMark = -1;
        // Drawing the grid clears the screen, so it must come before the boot line.
        DgBlockGrid(&grid);
        bootOk = DgBootBiosCheck(1);
    }
    bool allMatch = true;
    uint64_t addr = kDataRomBase;
    uint32_t blockSz = run.set1.blockSz, last = run.last1;
    for (int p = 0; p < run.nComparable; ++p) {
        if (p == run.count1) {
            blockSz = run.set2.blockSz;
            last = run.last2;
        }
        // With sets of 3 and 2 blocks, p = 2 and p = 4 use the shorter size. This also brings addr
        // exactly to the start of set 2.
        bool lastOfSet = p + 1 == run.count1 || p + 1 == total;
        uint32_t size = last != 0 && lastOfSet ? last : blockSz;
        uint16_t sum = DgRomCheckSumBreak(addr, size, &stop);
        addr += size;
        // A stopped sum comes back as 0 and must not be compared.
        if (stop == 1) break;
        uint16_t stored = static_cast<uint16_t>(run.pJoined[p]);
        bool mismatch = sum != stored;
        if (mismatch) allMatch = false;
        if (mode == 1) {
            grid.wComputed = sum;
            grid.wStored = stored;
            grid.nMark = mismatch ? 1 : 0;
            DgBlockGrid(&grid);
        } else if (mode == 0) {
            ShowProgress(p, total, mismatch);
        }
    }
    if (stop != 1) {
        if (mode == 1 && !whole) ShowUnreadable(&grid);
        // Drops key presses left from the run, which could otherwise end the wait below at once.
        ClearAllEvents();
        if (mode == 0) Delay(100);
        if (mode == 1) DgWaitKey();
    }
    FreeRun(&run);
    return whole && allMatch && (mode != 1 || bootOk == 1) ? 1 : 0;
}
