// The flash utility: boot and system checksums, the NAND information and the format of C:.
// One column, no serial-number line; it always reports 1 to the main menu.
#include "menus/groups.h"
#include "platform/sdklib.h"
#include "production/checksum.h"
#include "production/disks.h"
#include "production/nand.h"
#include "shell/input.h"

static int32_t FormatDiskC() {
    return DgFormatDiskScreen(0, 6);
}

static char g_szFlsBoot[] = "1.Boot&Bios CheckSum";
static char g_szFlsNand[] = "2.N-Flash INFO";
static char g_szFlsFormat[] = "3.Format Disk C";
static char g_szFlsEnd[] = "";

static const DgMenuItem kFlashUtilityTable[] = {
    {g_szFlsBoot, DgBootCodeScreen},
    {g_szFlsNand, DgShowNandInfo},
    {g_szFlsFormat, FormatDiskC},
    {g_szFlsEnd, DgNullTest},
};

int32_t DgBootCodeScreen() {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY();
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY), 0);
    WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 60, "PROGRAM & BOOT CODE TEST",
                     static_cast<int16_t>(maxX - 4), 2, DgTextColor());
    int32_t result = DgBootBiosCheck(1);
    DgWaitKey();
    return result;
}

int32_t DgFlashUtilityMenu() {
    static const DgGroupLayout kLayout = {20, 1, 0}; // the engine's defaults, set again
    DgRunGroup("&FLASH UTILITY", kFlashUtilityTable, nullptr, 0, &kLayout);
    return 1;
}
