// Disk and card services shared by the card tests, the format screen and the PC link:
// card state of a slot, mounting a disk and switching the flash translation layer (FTL)
// with time-outs, the low-level format of the internal flash and the format of a drive.
// Drives: 0 C:, 1 A:, 2 B:, RAM disks by the number FTL_CreateRamDisk gave.
#pragma once

#include <cstdint>

constexpr int16_t kMountSeconds = 4;  // a disk must become ready within this
constexpr int16_t kSelectSeconds = 6; // the FTL must switch within this

int DgCardExists(int16_t drive);    // 1 a card is in the slot
int DgCardMasked(int16_t drive);    // 1 the slot refuses its card
int DgCardProtected(int16_t drive); // 1 write-protected, or the FTL could not reach the card

int16_t DgInitDisk(int16_t drive); // 0 ready; -1 no usable card; else not formatted
int DgMountDisk(int16_t drive);    // 1 ready and now the current disk; 0 not within 4 s
int DgSelectDriver(int16_t drive); // 1 the FTL serves the drive; 0 not within 6 s

// The FTL type code for a disk of this many bytes: 1 (FAT12), 6 (FAT16) or 11 (FAT32).
int16_t DgFormatTypeForSize(uint64_t bytes);

int16_t DgLowFormatFlash(); // 0 done (also when the FTL device cannot be opened)
// 0 formatted; -1 the FTL did not switch or the low-level format failed; else the
// format's own failure. The type argument of callers plays no part: the size decides.
int16_t DgFormatDisk(int16_t drive, int16_t unusedType = 0);
// The format screen with its battery check: 1 formatted, 0 not.
int16_t DgFormatDiskScreen(int16_t drive, int16_t unusedType);
