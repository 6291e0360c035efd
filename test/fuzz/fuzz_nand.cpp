// Chip 0's NAND parameters and bad-block map as the program reads them: the input is the
// parameter record the chip answers (size, block and page sizes, cell type, name) and its
// bad blocks; then the boot-area readers, the boot version and checksum, the information
// screen and line, and the driver's bad-block listing run on it. Unattended, so their key
// waits return at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "production/checksum.h"
#include "production/nand.h"
#include "shell/input.h"

namespace {

// Size in MB, block size, page size, cell type (4 bytes each, little-endian), the name (32
// bytes, NUL-padded or not), then bad block numbers of 4 bytes each.
constexpr size_t kHeader = 16 + 32;
// The model looks up each byte's block among the bad ones: a long list makes an input slow
// without reaching new code.
constexpr size_t kMaxBad = 64;
constexpr uint32_t kMaxScanBlocks = 8192;

uint32_t Le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sim::Device &d = dgfuzz::SharedDevice();
    DgSetRunMode(kRunUnattended);
    uint8_t head[kHeader] = {};
    std::memcpy(head, data, size < kHeader ? size : kHeader);
    sim::NandChip &chip = d.flash.chips[0];
    chip.sizeMb = Le32(head);
    chip.blockSize = Le32(head + 4);
    chip.pageSize = Le32(head + 8);
    chip.cell = Le32(head + 12);
    const char *name = reinterpret_cast<const char *>(head + 16);
    chip.name.assign(name, strnlen(name, 32));
    chip.bad.clear();
    for (size_t at = kHeader; at + 4 <= size && chip.bad.size() < kMaxBad; at += 4)
        chip.bad.insert(Le32(data + at));

    char line[64];
    (void)DgFormatNandInfoLine(0, line);
    (void)DgShowNandInfo();
    // Readers into buffers of exactly the size they may fill, so that a write past it is
    // caught: a few pages of the area, and one page (the reader's dest holds dwPageSize).
    std::vector<uint8_t> area(3 * 2048 + 5);
    DgReadBootArea(area.data(), static_cast<uint32_t>(area.size()));
    DgNandParams p;
    if (DgGetNandParams(&p) == 1 && p.dwPageSize <= kBootAreaSize) {
        std::vector<uint8_t> page(p.dwPageSize ? p.dwPageSize : 1);
        DgReadBootPage(page.data(), kBootAreaSize - p.dwPageSize);
    }
    ReadBootVerEx();
    char version[13];
    DgBootVersionText(version);
    uint16_t stored, computed;
    (void)DgBootCheckSum(&stored, &computed);
    (void)DgFlashBadBlockCheck();
    // The scan through the flash translation layer (the listing's stand-in when the driver
    // cannot be opened) walks every block of the disk: only for chips small enough that an
    // input stays quick.
    if (chip.blocks() <= kMaxScanBlocks) (void)DgFtlBadBlockCheck(0, 0);
    // As many frees as allocations in each input (see EndInput).
    dgfuzz::EndInput(d);
    chip.bad.clear();
    chip.name.clear();
    chip.name.shrink_to_fit();
    return 0;
}
