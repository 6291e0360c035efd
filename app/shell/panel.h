// The system-information panel under a menu's title (versions, image size, boot version,
// adapter or battery, NAND summary) and the serial-number line at its bottom, as the menu
// screen draws them. Declared here for the menu engine; defined in main/info_panel.cpp, which
// reads the sources of the lower layers.
#pragma once

#include <cstdint>

#include "platform/records.h"
#include "platform/tad_info.h"
#include "shell/menu.h"

// What the panel and the serial line show, read in one go. The default menu screen reads it
// before it clears the screen, so that the reads (the battery's conversion, the flash block)
// never leave a half-drawn menu standing.
struct DgPanelData {
    MasterIdInfo id;
    uint32_t dwImageSize; // bytes
    bool bAdapter;
    int16_t nLow; // non-zero: the battery is low
    char szVolts[32];
    int16_t nNandStatus; // 0: szNand holds the summary line
    char szNand[512];
    int16_t nTadStatus; // 0: tad was read
    TadInfo tad;
};
void DgReadPanelData(const DgMenu *m, DgPanelData *d);    // only what the menu shows
void DgMenuDrawInfoFrom(DgMenu *m, const DgPanelData *d); // nothing when nInfoLines is 0
void DgMenuDrawSerialFrom(DgMenu *m, int bottom, const DgPanelData *d); // under y = bottom
