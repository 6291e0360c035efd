// NAND parameters of the chips, the "Nand Flash Information" screen and the summary line of
// the information panel.
#include <cstdio>
#include <cstring>

#include "platform/sdklib.h"
#include "production/nand.h"
#include "shell/input.h"

static int16_t ReadParams(uint32_t chip, DgNandParams *params) {
    std::memset(params, 0, sizeof *params);
    params->wSize = sizeof(DgNandParams);
    return nand_get_params(chip, params);
}

int16_t DgGetNandParams(DgNandParams *params) {
    if (ReadParams(0, params) == 0) return 1;
    PrintfXY(0, 20, "Nand ID Error");
    DgWaitKey();
    return 0;
}

int32_t DgShowNandInfo() {
    DgNandParams p;
    if (ReadParams(0, &p) == 0) {
        int maxX = GetMaxScrX();
        ClearScreen(0);
        WriteAlignString(static_cast<int16_t>((maxX + 1) / 2), 20, "Nand Flash Information",
                         static_cast<int16_t>(maxX - 4), 2, 256);
        PrintfXY(50, 100, "Page  : %dByte", static_cast<int>(p.dwPageSize));
        PrintfXY(50, 120, "Block : %dByte", static_cast<int>(p.dwBlockSize));
        PrintfXY(50, 140, "Size  : %dMB", static_cast<int>(p.dwSizeMb));
    }
    DgWaitKey();
    return 1;
}

int16_t DgFormatNandInfoLine(uint32_t chip, char *text) {
    DgNandParams p;
    if (ReadParams(chip, &p) != 0) {
        std::strcpy(text, "Error!");
        return -1;
    }
    // The name fills its field without a NUL when it is 32 characters long.
    std::snprintf(text, 64, "%.*s   %dMB   %s", static_cast<int>(sizeof p.szChipName), p.szChipName,
                  static_cast<int>(p.dwSizeMb), (p.dwCellType & 1) ? "MLC" : "SLC");
    return 0;
}
