// krnllib NAND, flash-translation-layer scan, ROM checksum and ROM file calls.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "device.h"
#include "platform/nand.h"

using sim::Dev;

namespace {

// Virtual time of flash work: a page read, and the checksum engine per MiB.
constexpr uint64_t kPageReadUs = 50;
constexpr uint64_t kRomSumUsPerMiB = 2000;

// hi is widened before the shift, which would otherwise lose it in 32 bits: lo 0x10 with hi 1
// gives 0x100000010.
uint64_t Addr(uint32_t lo, uint32_t hi) {
    return uint64_t{hi} << 32 | lo;
}

// Disk 0 is the flash chips one after the other.
uint64_t DiskBlocks(sim::Flash &f) {
    uint64_t n = 0;
    for (int c = 0; c < f.chipCount; ++c)
        n += f.chips[static_cast<size_t>(c)].blocks();
    return n;
}

// Turns a disk-wide block number into a chip and a block on it by subtracting the size of each
// chip passed. With two chips of 1000 blocks, block 1500 is looked up as block 500 of the second.
bool DiskBlockBad(sim::Flash &f, uint64_t block) {
    for (int c = 0; c < f.chipCount; ++c) {
        const sim::NandChip &chip = f.chips[static_cast<size_t>(c)];
        if (block < chip.blocks()) return chip.bad.count(block) != 0;
        block -= chip.blocks();
    }
    // A number past the last chip comes out as not bad, so the caller has to check the range
    // first, as FTL_CheckBadBlock does.
    return false;
}

} // namespace

extern "C" {

int16_t nand_get_params(uint32_t chip, DgNandParams *params) {
    sim::Device &d = Dev();
    d.enterLogged("nand_get_params", [&] { return std::to_string(chip); });
    sim::Flash &f = d.flash;
    // The caller must set wSize to the record's size beforehand; on a mismatch nothing is written.
    if (!params || params->wSize != sizeof(DgNandParams)) return 1;
    if (chip >= static_cast<uint32_t>(f.chipCount)) return 1;
    if (!f.paramsReadable(chip)) return 1;
    const sim::NandChip &c = f.chips[chip];
    params->dwSizeMb = c.sizeMb;
    params->dwBlockSize = c.blockSize;
    params->dwPageSize = c.pageSize;
    params->dwAccess = sim::Flash::kAccess;
    // Clearing the whole field first leaves a shorter name padded with NULs.
    std::memset(params->szChipName, 0, sizeof params->szChipName);
    // A name of 32 characters fills the field without a NUL, as a chip's may.
    std::memcpy(params->szChipName, c.name.data(),
                std::min(c.name.size(), sizeof params->szChipName));
    params->dwCellType = c.cell;
    return 0;
}

int16_t nand_is_bad_block(uint32_t chip, uint32_t block, uint32_t access) {
    sim::Device &d = Dev();
    d.enterLogged("nand_is_bad_block",
                  [&] { return std::to_string(chip) + "," + std::to_string(block); });
    sim::Flash &f = d.flash;
    if (chip >= static_cast<uint32_t>(f.chipCount) || access != sim::Flash::kAccess) return 1;
    const sim::NandChip &c = f.chips[chip];
    // A block past the chip's end is reported as bad, so a caller's loop that runs too far sees 1
    // and not a good block.
    return block >= c.blocks() || c.bad.count(block) ? 1 : 0;
}

int16_t nand_read_page(uint32_t chip, uint32_t page, void *dest, uint32_t count, uint32_t access) {
    sim::Device &d = Dev();
    d.enterLogged("nand_read_page", [&] {
        return std::to_string(chip) + "," + std::to_string(page) + "," + std::to_string(count);
    });
    if (!dest || access != sim::Flash::kAccess) return 1;
    // Charged before the read, so a read that then fails takes its time too: 4 pages cost 200 us.
    // The chip and page numbers are passed to readPages unchecked.
    d.spend(kPageReadUs * count);
    return d.flash.readPages(chip, page, static_cast<uint8_t *>(dest), count);
}

int16_t FTL_CheckParameter(DgFtlParams *params) {
    sim::Device &d = Dev();
    d.enter("FTL_CheckParameter");
    if (!params) return 1;
    // Cleared before the disk test, so a call refused for another current disk still leaves a
    // zeroed record.
    std::memset(params, 0, sizeof *params);
    if (d.files->getDisk() != 0) return 1; // the scan knows the flash disk only
    // The record's count is 32-bit: a larger disk reports as many blocks as it can hold.
    params->dwBlockCount =
        static_cast<uint32_t>(std::min<uint64_t>(DiskBlocks(d.flash), UINT32_MAX));
    return 0;
}

int16_t FTL_CheckBadBlock(int16_t disk, uint32_t block) {
    sim::Device &d = Dev();
    d.enterLogged("FTL_CheckBadBlock",
                  [&] { return std::to_string(disk) + "," + std::to_string(block); });
    // The end-of-scan code lets a caller count up from block 0 without knowing the size. It also
    // answers for a disk other than 0, and the range test keeps DiskBlockBad within the chips.
    if (disk != 0 || block >= DiskBlocks(d.flash)) return kFtlScanEnd;
    return DiskBlockBad(d.flash, block) ? kFtlBadBlock : 0;
}

uint16_t DataRomCheckSum(uint32_t addrLow, uint32_t addrHigh, uint32_t size) {
    sim::Device &d = Dev();
    char args[48];
    std::snprintf(args, sizeof args, "0x%X,0x%X,0x%X", addrLow, addrHigh, size);
    d.enterLogged("DataRomCheckSum", [&] { return std::string(args); });
    if (size > 0x200000) return 0; // the engine's window
    // Multiplying in 64 bits before dividing keeps parts of a MiB: 0x80000 bytes cost 1000 us, the
    // full window 4000 us.
    d.spend(kRomSumUsPerMiB * size / 0x100000);
    return d.flash.romSum(Addr(addrLow, addrHigh), size);
}

DgRomFile _OpenFileEx(uint32_t addrLow, uint32_t addrHigh, int16_t mode) {
    sim::Device &d = Dev();
    char args[48];
    std::snprintf(args, sizeof args, "0x%X,0x%X,%d", addrLow, addrHigh, mode);
    d.enterLogged("_OpenFileEx", [&] { return std::string(args); });
    uint64_t at = Addr(addrLow, addrHigh);
    auto set = d.flash.openableSet(at);
    // Only mode 1 is accepted, and only an address for which openableSet names a set; the file's
    // size is then that set's whole size.
    if (mode != 1 || !set) return -1;
    const sim::flash::RomParts &r = d.flash.rom();
    uint64_t size = *set == 0 ? r.set1.size() : r.set2.size();
    // Handles count up and are not taken back on close, so a stale handle does not reach a file
    // opened soon after.
    DgRomFile h = d.romFiles.next++;
    d.romFiles.open[h] = sim::RomFiles::File{at, 0, size};
    return h;
}

int32_t _ReadFile(DgRomFile file, void *dest, uint32_t size) {
    sim::Device &d = Dev();
    d.enterLogged("_ReadFile", [&] { return std::to_string(file) + "," + std::to_string(size); });
    auto it = d.romFiles.open.find(file);
    if (it == d.romFiles.open.end() || !dest) return -1;
    sim::RomFiles::File &f = it->second;
    // Reads are cut at the end of the file: with size 1000 and position 900, a request for 512
    // returns 100 and the next returns 0. As n never exceeds the remainder, pos cannot pass size
    // and the subtraction cannot wrap.
    uint64_t n = std::min<uint64_t>(size, f.size - f.pos);
    d.flash.romRead(f.at + f.pos, static_cast<uint8_t *>(dest), static_cast<uint32_t>(n));
    f.pos += n;
    return static_cast<int32_t>(n);
}

int16_t _CloseFile(DgRomFile file) {
    sim::Device &d = Dev();
    d.enterLogged("_CloseFile", [&] { return std::to_string(file); });
    // erase returns the number of entries removed, so closing an unknown or already closed handle
    // gives -1.
    return d.romFiles.open.erase(file) ? 0 : -1;
}

} // extern "C"
