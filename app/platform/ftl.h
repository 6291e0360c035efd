// krnllib flash translation layer (FTL), RAM disks and cards. The FTL serves one device at
// a time; drive numbers are those of disk.h. Statuses are 16-bit with 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>

// FTL_CheckExist answers besides a usable card (any other value).
constexpr int16_t kFtlNoCard = -1;
constexpr int16_t kFtlMasked = 64; // present, but the slot refuses its use

// FormatSmartMedia types: the partition-type codes of the FAT variants.
constexpr int16_t kFat12 = 1;
constexpr int16_t kFat16 = 6;
constexpr int16_t kFat32 = 11;

// Card types of DgCardInfo::wType.
constexpr uint16_t kCardOther = 0;
constexpr uint16_t kCardSd = 1;
constexpr uint16_t kCardMmc = 2;
constexpr uint16_t kCardSdhc = 3;

// The card record of GetCardInfo: the card's registers as the card driver read them.
struct DgCardInfo {
    uint8_t abReserved0[4];
    uint8_t abCid[16]; // CID register, in register order; byte 14 is an MMC's date byte
    uint8_t abCsd[16]; // CSD register
    uint8_t abReserved36[8];
    uint32_t dwPsn; // product serial number
    uint32_t dwReserved48;
    uint32_t dwSizeLow; // card size in bytes, low and high 32 bits
    uint32_t dwSizeHigh;
    uint8_t abReserved60[8];
    uint32_t dwMid;   // manufacturer ID
    uint16_t wSdDate; // SD cards: year - 2000 in bits 4 and up, month in bits 0..3
    uint16_t wPad74;
    uint16_t wType; // kCard...
    uint16_t wPad78;
    char szOid[4];  // OEM/application ID, NUL-terminated
    char szPnm[12]; // product name, NUL-terminated
};
static_assert(offsetof(DgCardInfo, abCid) == 4);
static_assert(offsetof(DgCardInfo, abCsd) == 20);
static_assert(offsetof(DgCardInfo, dwPsn) == 44);
static_assert(offsetof(DgCardInfo, dwSizeLow) == 52);
static_assert(offsetof(DgCardInfo, dwSizeHigh) == 56);
static_assert(offsetof(DgCardInfo, dwMid) == 68);
static_assert(offsetof(DgCardInfo, wSdDate) == 72);
static_assert(offsetof(DgCardInfo, wType) == 76);
static_assert(offsetof(DgCardInfo, szOid) == 80);
static_assert(offsetof(DgCardInfo, szPnm) == 84);
static_assert(sizeof(DgCardInfo) == 96);

// The FTL driver "\\?\FTL". Its format code answers 0 when done, nonzero when it failed.
constexpr const char *kDevFtl = "\\\\?\\FTL";
constexpr uint32_t kIoctlFtlLowFormat = 0x102; // in: 4 bytes, 0; out: none; internal flash

extern "C" {

int16_t FTL_GetCurrentDevice(void);
int16_t FTL_ChangeDriver(int16_t drive); // 0 when the layer now serves the drive
int16_t FTL_CheckExist(int16_t drive);   // kFtlNoCard, kFtlMasked, or a usable card
int16_t FTL_CheckWP(void);               // of the current device: nonzero = write-protected
// Size of the current device in bytes: returns the low 32 bits, stores the high 32 bits.
uint32_t FTL_GetCurDiskSize(uint32_t *high);
int16_t InitSmartMediaInfo(int16_t drive);             // 0: the file system is usable
int16_t FormatSmartMedia(int16_t drive, int16_t type); // kFat12, kFat16 or kFat32

int16_t FTL_CreateRamDisk(uint32_t size); // the new drive's number, or -1
int16_t FTL_DestroyRamDisk(char letter);  // 0, or -1 when no RAM disk has the letter

// The record of the card on the current device; never null (zeros without a card).
DgCardInfo *GetCardInfo(void);

} // extern "C"
