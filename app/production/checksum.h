// Integrity checks of what the flash holds: the byte sum, the boot checksum, ROM sums in
// 2 MiB windows, the running system image's record and its first block, the data-ROM sets
// (grid or progress bar) and the checksummed files of disk C:.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kRomWindow = 0x200000;      // DataRomCheckSum sums at most this much at once
constexpr uint32_t kImageRamBase = 0x30000000; // the running system image
constexpr uint32_t kImageTrailer = 0x500;      // its set-version record lies in its last bytes
constexpr uint32_t kDataRomBase = 0x100000;    // the first data-ROM set
constexpr uint16_t kStopNever = 0xFFFF;        // a stop word no key can set
constexpr uint32_t kFileSumChunk = 0x4000;     // file sums read through one buffer this big

// The first 32 bytes of the running system image.
struct DgImageHeader {
    uint8_t abReserved0[16];
    uint32_t dwImageSize; // bytes
    uint8_t abReserved20[12];
};
static_assert(sizeof(DgImageHeader) == 32);
static_assert(offsetof(DgImageHeader, dwImageSize) == 16);

// The set-version record (96 bytes as stored) and, in memory only, its block table.
struct DgSetvInfo {
    uint8_t abReserved0[48];
    uint32_t dwAltSz, dwAltSzHigh; // total size used when totalSz:totalSzHigh is 0
    uint32_t totalSz, totalSzHigh;
    uint32_t blockSz; // bytes
    uint8_t abReserved68[28];
    uint32_t *pBlockSum; // low 16 bits of entry i: the checksum of block i
};
constexpr uint32_t kSetvStoredSize = 96;
static_assert(offsetof(DgSetvInfo, dwAltSz) == 48);
static_assert(offsetof(DgSetvInfo, totalSz) == 56);
static_assert(offsetof(DgSetvInfo, totalSzHigh) == 60);
static_assert(offsetof(DgSetvInfo, blockSz) == 64);
static_assert(offsetof(DgSetvInfo, pBlockSum) == kSetvStoredSize);
static_assert(sizeof(DgSetvInfo) == kSetvStoredSize + sizeof(void *)); // 100 on the device

// The block grid of the data-ROM check.
struct DgGridState {
    int16_t nStoredX, nComputedX, nY;
    int16_t nColumns, nBlocks;
    int16_t nMark; // -1 draws the grid; 0 a matching block, 1 a mismatch
    uint16_t wComputed, wStored;
    const uint16_t *pLabels; // null: blocks are labelled 1 to n
};

uint16_t DgByteSum16(const uint8_t *buffer, uint32_t length);
int16_t DgBootCheckSum(uint16_t *stored, uint16_t *computed); // either may be null
uint16_t DgRomCheckSum(uint64_t startAddr, uint32_t checkSize);
uint16_t DgRomCheckSumBreak(uint64_t addr, uint32_t size, uint16_t *stop);

const DgImageHeader *DgGetImageHeader();
DgSetvInfo *DgGetKernelSetv();
void DgFreeSetvTable(DgSetvInfo *info);
int16_t DgKernelCheckSum(uint16_t *expected, uint16_t *computed);
int16_t DgBootBiosCheck(int16_t show);

int16_t DgGetSetvInfo(uint64_t dataAddr, DgSetvInfo *pVerData, uint32_t *last);
void DgBlockGrid(DgGridState *state);
int16_t DgFlashDataCheck(int16_t mode); // 0 progress bar, 1 grid, other values no display

int16_t DgCheckFileSum(const char *name, int16_t waitOnNg);
int16_t DgCheckDiskFiles(int16_t waitOnNg);
