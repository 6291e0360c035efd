// The kernel library's NAND and flash-translation-layer calls the flash checks use, their
// records, the ROM calls (checksums and ROM files at a ROM address) and the "\\?\VNL" NAND
// driver's control codes. Statuses are 16-bit with 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>

// What nand_get_params fills for one chip. The caller sets wSize to 68 first.
struct DgNandParams {
    uint16_t wSize; // 68, written by the caller
    uint8_t abReserved2[10];
    uint32_t dwSizeMb;    // chip size in MB
    uint32_t dwBlockSize; // erase-block size in bytes
    uint32_t dwPageSize;  // page size in bytes
    uint8_t abReserved24[4];
    uint32_t dwAccess;   // handed back unchanged to nand_is_bad_block / nand_read_page
    char szChipName[32]; // NUL-terminated when shorter than the field
    uint32_t dwCellType; // even SLC, odd MLC
};
static_assert(sizeof(DgNandParams) == 68);
static_assert(offsetof(DgNandParams, dwSizeMb) == 12);
static_assert(offsetof(DgNandParams, dwBlockSize) == 16);
static_assert(offsetof(DgNandParams, dwPageSize) == 20);
static_assert(offsetof(DgNandParams, dwAccess) == 28);
static_assert(offsetof(DgNandParams, szChipName) == 32);
static_assert(offsetof(DgNandParams, dwCellType) == 64);

// What FTL_CheckParameter fills for the current disk (the caller gives 40 bytes).
struct DgFtlParams {
    uint8_t abReserved0[20];
    uint32_t dwBlockCount; // blocks of the disk
    uint8_t abReserved24[16];
};
static_assert(sizeof(DgFtlParams) == 40);
static_assert(offsetof(DgFtlParams, dwBlockCount) == 20);

// FTL_CheckBadBlock answers besides a good block.
constexpr int16_t kFtlBadBlock = -1;
constexpr int16_t kFtlScanEnd = 33;

// "\\?\VNL": the NAND driver. Chip numbers are 32-bit, from 0.
constexpr const char *kDevNand = "\\\\?\\VNL";
constexpr uint32_t kIoctlNandChipCount = 0x101; // in: none; out: 4 bytes, the number of chips
constexpr uint32_t kIoctlNandBadCount = 0x103;  // in: 4 bytes, chip; out: 4 bytes, bad blocks
constexpr uint32_t kIoctlNandBadList = 0x104;   // in: 4 bytes, chip; out: 16-bit block numbers

// Handle of a ROM file; 0 or -1 means none was opened.
using DgRomFile = int32_t;

extern "C" {

// chip from 0. Page numbers count 2048-byte units of the chip whatever its page size;
// nand_read_page reads `count` pages of the chip's page size from there.
int16_t nand_get_params(uint32_t chip, DgNandParams *params);
int16_t nand_is_bad_block(uint32_t chip, uint32_t block, uint32_t access); // non-zero = bad
int16_t nand_read_page(uint32_t chip, uint32_t page, void *dest, uint32_t count, uint32_t access);

// The current disk (_setdisk) as the flash translation layer sees it.
int16_t FTL_CheckParameter(DgFtlParams *params);
int16_t FTL_CheckBadBlock(int16_t disk, uint32_t block); // kFtlBadBlock, kFtlScanEnd, else good

// 16-bit checksum of a ROM range of at most 0x200000 bytes; addresses are 64-bit, passed as
// their low and high 32-bit words.
uint16_t DataRomCheckSum(uint32_t addrLow, uint32_t addrHigh, uint32_t size);

// A ROM file at a ROM address; mode 1 reads. _ReadFile returns the bytes read.
DgRomFile _OpenFileEx(uint32_t addrLow, uint32_t addrHigh, int16_t mode);
int32_t _ReadFile(DgRomFile file, void *dest, uint32_t size);
int16_t _CloseFile(DgRomFile file);

} // extern "C"
