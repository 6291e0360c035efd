// Tests that rows of the test groups call and that are not part of this build yet; each
// has a stub in pending.cpp that shows the not-available notice.
// When one lands in its own module: delete its stub in pending.cpp and its line here, and
// include the module's header where the menus call it.
#pragma once

#include <cstdint>

// SD cards.
int16_t DgSdRwTest(uint16_t slot);   // read/write test of a card slot
int16_t DgSdCardInfo(uint16_t slot); // information screen of a card slot

// Disks, NAND and checksums.
int16_t DgFormatDiskScreen(int16_t drive, int16_t type);      // 1 formatted
int32_t DgShowNandInfo();                                     // 1
int32_t DgFlashBadBlockCheck();                               // 1 no bad block
int16_t DgBootCheckSum(uint16_t *stored, uint16_t *computed); // 1 match
int16_t DgKernelCheckSum(uint16_t *expected, uint16_t *computed);
int16_t DgBootBiosCheck(int16_t show);      // 1 boot and system sums match
int16_t DgFlashDataCheck(int16_t mode);     // 0 progress bar, 1 grid
int16_t DgCheckDiskFiles(int16_t waitOnNg); // 1 every checksummed file matched

// The format of a drive (0 formatted), until the disk services land: the FTL switched to
// the drive, FormatSmartMedia with the type its size asks for, the FTL switched back.
int16_t DgFormatDisk(int16_t drive, int16_t unusedType = 0);

// USB.
int32_t DgHidTest(); // 1 a device reported its information

// Chamber cycling tests.
int32_t DgTemperatureMenu();
int32_t DgHumidityMenu();
