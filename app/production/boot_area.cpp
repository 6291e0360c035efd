// Readers of chip 0's boot area: the 256 KiB of data kept in good blocks from offset 0, one
// page of it, and the boot version in its last 16 bytes.
#include <cstring>

#include "platform/sdklib.h"
#include "production/nand.h"

static DgBootTail g_BootTail; // zero until ReadBootVerEx

// The geometry the readers can use: none when a size is 0 or a block holds no page.
struct BootGeometry {
    uint32_t dwBlockSize, dwPageSize, dwAccess;
    uint64_t qwChipBlocks;
};

static bool ReadGeometry(BootGeometry *g) {
    DgNandParams p;
    if (DgGetNandParams(&p) == 0) return false;
    if (p.dwBlockSize == 0 || p.dwPageSize == 0 || p.dwPageSize > p.dwBlockSize) return false;
    g->dwBlockSize = p.dwBlockSize;
    g->dwPageSize = p.dwPageSize;
    g->dwAccess = p.dwAccess;
    g->qwChipBlocks = (static_cast<uint64_t>(p.dwSizeMb) << 20) / p.dwBlockSize;
    return true;
}

// The blocks that hold length bytes, the last one perhaps in part.
static uint32_t BlocksFor(uint32_t length, uint32_t dwBlockSize) {
    return static_cast<uint32_t>((static_cast<uint64_t>(length) + dwBlockSize - 1) / dwBlockSize);
}

void DgReadBootArea(uint8_t *dest, uint32_t length) {
    BootGeometry g;
    if (!ReadGeometry(&g)) return;
    // A block larger than the area holds all of it: its first pages are read.
    uint32_t blockNum = BlocksFor(length, g.dwBlockSize);
    uint32_t pageNumForOneBlock = g.dwBlockSize / g.dwPageSize;
    WriteComDebugMsg("blockNum : %ld  \n", static_cast<long>(blockNum));
    WriteComDebugMsg("pageNumForOneBlock : %ld  \n", static_cast<long>(pageNumForOneBlock));
    uint64_t offset = 0;
    uint32_t filled = 0;
    // Bad blocks lengthen the walk; it ends at the chip's last block.
    for (uint32_t j = 0; j < blockNum && j < g.qwChipBlocks; ++j) {
        if (nand_is_bad_block(0, j, g.dwAccess) != 0) {
            WriteComDebugMsg("Block : %ld is bad block!\n", static_cast<long>(j));
            offset += g.dwBlockSize;
            ++blockNum;
            continue;
        }
        for (uint32_t k = 0; k < pageNumForOneBlock; ++k) {
            if (length - filled < g.dwPageSize) return;
            nand_read_page(0, static_cast<uint32_t>(offset / kNandPageUnit), dest + filled, 1,
                           g.dwAccess);
            offset += g.dwPageSize;
            filled += g.dwPageSize;
        }
    }
}

void DgReadBootPage(uint8_t *dest, uint32_t offset) {
    BootGeometry g;
    if (!ReadGeometry(&g) || offset > kBootAreaSize) return;
    uint32_t blockNum = BlocksFor(kBootAreaSize, g.dwBlockSize);
    WriteComDebugMsg("blockNum %d \n", static_cast<int>(blockNum));
    uint64_t at = offset;
    for (uint32_t j = 0; j < blockNum && j < g.qwChipBlocks; ++j) {
        if (nand_is_bad_block(0, j, g.dwAccess) != 0) {
            WriteComDebugMsg("Block : %ld is bad block!\n", static_cast<long>(j));
            ++blockNum;
            at += g.dwBlockSize;
        }
    }
    if (at + g.dwPageSize > g.qwChipBlocks * g.dwBlockSize) return; // past the chip
    nand_read_page(0, static_cast<uint32_t>(at / kNandPageUnit), dest, 1, g.dwAccess);
}

void ReadBootVerEx() {
    BootGeometry g;
    if (!ReadGeometry(&g) || g.dwPageSize < sizeof(DgBootTail) || g.dwPageSize > kBootAreaSize)
        return;
    auto *page = static_cast<uint8_t *>(lcalloc(1, g.dwPageSize));
    if (page == nullptr) return;
    WriteComDebugMsg("ReadBootVerEx In \n");
    DgReadBootPage(page, kBootAreaSize - g.dwPageSize);
    WriteComDebugMsg("ReadBootVerEx Out \n");
    std::memcpy(&g_BootTail, page + g.dwPageSize - sizeof(DgBootTail), sizeof(DgBootTail));
    _lfree(page);
}

const DgBootTail *DgGetBootVersion() {
    return &g_BootTail;
}

void DgBootVersionText(char *out) {
    std::memcpy(out, g_BootTail.szBootVer, sizeof g_BootTail.szBootVer);
    out[sizeof g_BootTail.szBootVer] = '\0';
}
