// NAND flash: the chip's parameters, the information screen and one-line summary, the two
// bad-block checks (the driver's per-chip listing and the per-disk scan through the flash
// translation layer), and the readers of chip 0's boot area and boot version.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/nand.h"

constexpr uint32_t kBootAreaSize = 0x40000; // logical bytes of chip 0, in good blocks
constexpr uint32_t kNandPageUnit = 2048;    // nand_read_page counts pages in these units

// The last 16 bytes of the boot area.
struct DgBootTail {
    uint16_t wBootSum; // stored boot checksum
    uint8_t abSpare[2];
    char szBootVer[12]; // boot version; no NUL when 12 characters long
};
static_assert(sizeof(DgBootTail) == 16);
static_assert(offsetof(DgBootTail, szBootVer) == 4);

int16_t DgGetNandParams(DgNandParams *params); // 1 filled; 0 after "Nand ID Error" and a key
int32_t DgShowNandInfo();                      // 1
int16_t DgFormatNandInfoLine(uint32_t chip, char *text); // 0, or -1 and "Error!"; text >= 64 bytes
int32_t DgFlashBadBlockCheck();                          // 1 no bad block on any chip
int16_t DgFtlBadBlockCheck(int16_t first, int16_t last); // 1 no bad block found
int16_t DgCenterMessage(const char *text);               // 0, after Delay (300)

// Boot area readers. Neither reads past the chip or past dest + length (one page for the
// page reader, whose dest holds at least dwPageSize bytes).
void DgReadBootArea(uint8_t *dest, uint32_t length);
void DgReadBootPage(uint8_t *dest, uint32_t offset);
void ReadBootVerEx();                 // fills the global boot tail once at start-up
const DgBootTail *DgGetBootVersion(); // the global boot tail, zero until read
// The boot version as a text of at most 12 characters, into a buffer of 13 bytes.
void DgBootVersionText(char *out);
