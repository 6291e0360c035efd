// Tests that rows of the test groups call and that are not part of this build yet; each
// has a stub in pending.cpp that shows the not-available notice.
// When one lands in its own module: delete its stub in pending.cpp and its line here, and
// include the module's header where the menus call it.
#pragma once

#include <cstdint>

// Disks, NAND and checksums.
int32_t DgShowNandInfo();                                     // 1
int32_t DgFlashBadBlockCheck();                               // 1 no bad block
int16_t DgBootCheckSum(uint16_t *stored, uint16_t *computed); // 1 match
int16_t DgKernelCheckSum(uint16_t *expected, uint16_t *computed);
int16_t DgBootBiosCheck(int16_t show);      // 1 boot and system sums match
int16_t DgFlashDataCheck(int16_t mode);     // 0 progress bar, 1 grid
int16_t DgCheckDiskFiles(int16_t waitOnNg); // 1 every checksummed file matched
