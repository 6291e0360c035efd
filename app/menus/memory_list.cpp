// The memory test list of the F/A group: five checks run in order on one screen, each
// with its verdict; the list passes only when all five pass.
#include "menus/groups.h"
#include "platform/sdklib.h"
#include "production/checksum.h"
#include "shell/input.h"
#include "tests/ram.h"

// DgMemoryTestList walks a constant table, drawing each label, running its check and drawing the
// verdict beside it. The wrappers give the checks the arguments they need and discard the
// checksums, since only pass or fail is shown.
static int32_t FlashBootRow() {
    uint16_t wStored = 0, wComputed = 0;
    return DgBootCheckSum(&wStored, &wComputed);
}

static int32_t NandCodeRow() {
    uint16_t wExpected = 0, wComputed = 0;
    return DgKernelCheckSum(&wExpected, &wComputed);
}

static int32_t NandDataRow() {
    WriteComDebugMsg("enter\n");
    return DgFlashDataCheck(0);
}

static int32_t NandFsRow() {
    return DgCheckDiskFiles(0);
}

static char g_szMemBoot[] = "FLASH BOOT";
static char g_szMemCode[] = "NAND FLASH(CODE)";
static char g_szMemData[] = "NAND FLASH(DATA)";
static char g_szMemFs[] = "NAND FLASH(FS)";
static char g_szMemSdram[] = "SDRAM";
static char g_szMemEnd[] = "";

static const DgMenuItem kMemoryList[] = {
    {g_szMemBoot, FlashBootRow}, {g_szMemCode, NandCodeRow},       {g_szMemData, NandDataRow},
    {g_szMemFs, NandFsRow},      {g_szMemSdram, DgRamPatternPair}, {g_szMemEnd, DgNullTest},
};

int32_t DgMemoryTestList() {
    // Starts as passed and can only be cleared, so a failure does not stop the later checks, and a
    // later pass cannot hide it.
    int32_t ok = 1;
    int count = DgMenuCountRows(kMemoryList);
    int maxX = GetMaxScrX();
    ClearScreen(0);
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 20, "Memory Test...",
                     static_cast<int16_t>(maxX - 4), 2, DgTextColor());
    // On a screen 240 pixels wide, maxX is 239: labels start at 24 and verdicts at 180.
    int16_t x = static_cast<int16_t>((maxX + 1) / 10);
    for (int i = 0; i < count; ++i) {
        // Row 0 lies at 40 and row 4 at 120, below the heading at 20.
        int16_t y = static_cast<int16_t>(40 + 20 * i);
        // The label is drawn before the check runs, so the screen names the check in progress.
        WriteAlignString(x, y, kMemoryList[i].pszLabel, static_cast<int16_t>(maxX - x), 0,
                         DgTextColor());
        int32_t result = kMemoryList[i].pfnTest();
        if (result == 0) ok = 0;
        DgDrawVerdict(3 * (maxX + 1) / 4, y, result != 0);
    }
    Delay(600);
    return ok;
}
