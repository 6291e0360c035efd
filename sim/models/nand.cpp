// The flash model: chip pages with the boot area in the good blocks of chip 0, the ROM with
// its faults, image files, and the "\\?\VNL" driver.
#include "models/nand.h"

#include <algorithm>
#include <cstring>

#include "flash/image_file.h"

namespace sim {

using flash::Bytes;

namespace {

// Serves page reads of the boot area and byte reads and sums of the ROM, with chosen faults mixed
// in as the data is read. Images come from files or are built as defaults on first use and then
// kept; the stored bytes are never altered by a fault. ROM reads go through rom() first, because
// it fills both the split parts and the flat copy that addresses index. Faults are reported when
// an affected byte is read or summed.
std::string ReadFile(const std::string &path, Bytes *out) {
    return flash::ReadImageFile(path, flash::kMaxImageFile, out);
}

// The stored boot sum reads one higher. It is part of the bytes it sums, so its first spare
// byte reads one lower: the area's sum stays as it was and only the stored value is off.
uint8_t FaultyTailByte(const Bytes &boot, uint32_t at) {
    uint16_t sum = static_cast<uint16_t>(flash::Le16(&boot[flash::kBootTailAt]) + 1);
    // The stored sum is little-endian: 0x1234 becomes 0x1235, so this byte reads 0x35 and the next
    // 0x12.
    if (at == flash::kBootTailAt) return static_cast<uint8_t>(sum);
    if (at == flash::kBootTailAt + 1) return static_cast<uint8_t>(sum >> 8);
    return static_cast<uint8_t>(boot[at] - 1);
}

} // namespace

bool Flash::paramsReadable(uint32_t chip) const {
    // The chip number is widened to a signed type, so a negative faultParams matches no chip.
    return !kFaultNandParams.fires(faultParams == static_cast<long long>(chip));
}

std::string Flash::setBootVersion(const std::string &v) {
    if (v.size() > flash::kBootVersionSize) return "at most 12 characters";
    bootVersion_ = v;
    // Only a default area already built is patched; one loaded from a file keeps its own version.
    // The string is kept either way for the next default that boot() builds.
    if (boot_ && bootPath_.empty()) flash::SetBootVersion(&*boot_, v);
    return {};
}

std::string Flash::setBootImage(const std::string &path) {
    if (path.empty()) {
        bootPath_.clear();
        boot_.reset();
        return {};
    }
    // Read into a local buffer, so a failed read or a wrong size leaves the previous area and path
    // in place.
    Bytes b;
    if (std::string e = ReadFile(path, &b); !e.empty()) return e;
    if (b.size() != flash::kBootSize)
        return path + ": a boot area is " + std::to_string(flash::kBootSize) +
               " bytes (262144), this file has " + std::to_string(b.size());
    bootPath_ = path;
    boot_ = std::move(b);
    return {};
}

std::string Flash::setRomImage(const std::string &path) {
    if (path.empty()) {
        romPath_.clear();
        rom_.reset();
        romFlat_.clear();
        return {};
    }
    Bytes b;
    if (std::string e = ReadFile(path, &b); !e.empty()) return e;
    return setRomImage(path, b);
}

std::string Flash::setRomImage(const std::string &name, const Bytes &contents) {
    flash::RomParts parts;
    // Split before any member changes: a ROM that cannot be split leaves the old one in use. After
    // that the path, the parts and the flat copy must change together.
    if (std::string e = flash::SplitRom(contents, &parts); !e.empty()) return name + ": " + e;
    romPath_ = name;
    rom_ = std::move(parts);
    // Into the buffer already held: a ROM is megabytes, and one is loaded after another.
    romFlat_.assign(contents.begin(), contents.end());
    return {};
}

const Bytes &Flash::boot() {
    if (!boot_) boot_ = flash::DefaultBoot(bootVersion_);
    return *boot_;
}

const flash::RomParts &Flash::rom() {
    if (!rom_) {
        romFlat_ = flash::DefaultRom();
        flash::RomParts parts;
        flash::SplitRom(romFlat_, &parts);
        rom_ = std::move(parts);
    }
    return *rom_;
}

// Avoids building the whole default image when a caller needs only its start. The result can be
// shorter than upTo when from lies past the image, and a later call can change or empty the prefix
// returned here, so the reference should not be kept across calls.
const Bytes &Flash::ramImage(size_t from, size_t upTo) {
    if (rom_) return rom_->image;
    if (!defaultImage_ && from >= flash::kImageMax) return defaultPrefix_; // none of it there
    if (!defaultImage_ && upTo <= flash::kDefaultImagePrefixMax) {
        if (defaultPrefix_.size() < upTo) defaultPrefix_ = flash::DefaultImagePrefix(upTo);
        return defaultPrefix_;
    }
    if (!defaultImage_) defaultImage_ = flash::DefaultImage();
    defaultPrefix_ = {};
    return *defaultImage_;
}

uint64_t Flash::romSize() {
    rom();
    return romFlat_.size();
}

// Returns 0 when done and 1 when refused, before dest is written. The start counts in kPageUnit
// steps but the length in the chip's own pages, so dest needs count * pageSize bytes.
int16_t Flash::readPages(uint32_t chipNo, uint32_t page, uint8_t *dest, uint32_t count) {
    if (chipNo >= static_cast<uint32_t>(chipCount)) return 1;
    const NandChip &c = chips[chipNo];
    uint64_t chipBytes = uint64_t{c.blocks()} * c.blockSize;
    uint64_t from = uint64_t{page} * kPageUnit, len = uint64_t{count} * c.pageSize;
    // Subtracting from chipBytes, once from is known to fit, keeps the range check from
    // overflowing.
    if (c.blockSize == 0 || from > chipBytes || len > chipBytes - from) return 1;
    const Bytes &bootArea = boot();
    bool faulty = false; // a changed byte of the stored sum is among those read
    // Block by block: a block is bad or good as a whole, so each run is one copy.
    for (uint64_t off = from; off < from + len;) {
        uint64_t runEnd = std::min(from + len, (off / c.blockSize + 1) * c.blockSize);
        uint8_t *out = dest + (off - from);
        // Bad blocks, other chips and space past the boot area keep this fill.
        std::memset(out, 0xFF, static_cast<size_t>(runEnd - off));
        uint32_t block = static_cast<uint32_t>(off / c.blockSize);
        if (chipNo == 0 && !c.bad.count(block)) {
            // The boot area skips bad blocks, so the bad ones below this block are taken off: with
            // blocks 1 and 3 bad, block 4 holds the area's block 2.
            uint64_t good = block - static_cast<uint64_t>(
                                        std::distance(c.bad.begin(), c.bad.lower_bound(block)));
            uint64_t logical = good * c.blockSize + off % c.blockSize;
            uint64_t end = std::min<uint64_t>(logical + (runEnd - off), flash::kBootSize);
            if (logical < end) std::memcpy(out, &bootArea[logical], end - logical);
            for (uint64_t at = flash::kBootTailAt; faultBootSum && at < flash::kBootTailAt + 3;
                 ++at)
                if (at >= logical && at < end) {
                    out[at - logical] = FaultyTailByte(bootArea, static_cast<uint32_t>(at));
                    faulty = true;
                }
        }
        off = runEnd;
    }
    if (faulty) kFaultBootSum.fires();
    return 0;
}

// Finds the flat ROM address of the byte a fault changes, the middle of the chosen block. A
// negative block, an unreadable record or a block past the last gives none.
std::optional<uint64_t> Flash::faultAddr(long long block, bool image) {
    if (block < 0) return std::nullopt;
    const flash::RomParts &r = rom();
    auto inSet = [](const Bytes &set, uint32_t recordAt, uint64_t at,
                    uint64_t k) -> std::optional<uint64_t> {
        flash::SetInfo info;
        if (!flash::ReadSetv(set, recordAt, &info).empty() || k >= info.count) return std::nullopt;
        uint64_t off = k * info.blockSize;
        // The last block may be short: with 1000-byte blocks and a total of 2500, block 2 starts
        // at 2000, has 500 bytes and gives 2250.
        uint64_t size = std::min<uint64_t>(info.blockSize, info.total - off);
        return at + off + size / 2;
    };
    uint64_t k = static_cast<uint64_t>(block);
    if (image) return inSet(r.image, flash::ImageRecordAt(flash::ImageSize(r.image)), 0, k);
    flash::SetInfo first;
    if (!flash::ReadSetv(r.set1, 0, &first).empty()) return std::nullopt;
    if (k < first.count) return inSet(r.set1, 0, flash::kDataRomAt, k);
    // Numbering runs on from the first set: if that has 5 blocks, block 7 is block 2 of the
    // second.
    return inSet(r.set2, 0, r.set2At, k - first.count);
}

uint8_t Flash::storedRomByte(uint64_t addr) {
    rom();
    return addr < romFlat_.size() ? romFlat_[addr] : 0xFF;
}

// Each changed byte inside [addr, addr + size) counts its fault as met: the byte was read
// or summed there.
void Flash::noteChangedBytesIn(uint64_t addr, uint64_t size) {
    auto inside = [&](std::optional<uint64_t> f) { return f && *f >= addr && *f - addr < size; };
    if (inside(faultAddr(faultImageBlock, true))) kFaultImageBlock.fires();
    if (inside(faultAddr(faultRomBlock, false))) kFaultRomBlock.fires();
}

// Does not report the fault, so romSum and romRead can use it and report once for their whole
// range. A stored 0xFF wraps to 0.
uint8_t Flash::changedRomByte(uint64_t addr) {
    uint8_t v = storedRomByte(addr);
    if (faultAddr(faultImageBlock, true) == addr || faultAddr(faultRomBlock, false) == addr)
        v = static_cast<uint8_t>(v + 1);
    return v;
}

uint8_t Flash::romByte(uint64_t addr) {
    noteChangedBytesIn(addr, 1);
    return changedRomByte(addr);
}

uint16_t Flash::romSum(uint64_t addr, uint32_t size) {
    rom();
    uint64_t have = addr < romFlat_.size() ? std::min<uint64_t>(size, romFlat_.size() - addr) : 0;
    uint32_t sum = flash::Sum16(romFlat_.data() + (have ? addr : 0), static_cast<size_t>(have));
    // Bytes past the ROM's end count as 0xFF, as storedRomByte reads them: 20 bytes from address
    // 90 of a 100-byte ROM add ten of them, 2550.
    sum += 0xFFu * static_cast<uint32_t>(size - have);
    for (auto f : {faultAddr(faultImageBlock, true), faultAddr(faultRomBlock, false)})
        if (f && *f >= addr && *f - addr < size) sum += changedRomByte(*f) - storedRomByte(*f);
    noteChangedBytesIn(addr, size);
    return static_cast<uint16_t>(sum);
}

void Flash::romRead(uint64_t addr, uint8_t *dest, uint32_t size) {
    rom();
    for (uint32_t i = 0; i < size; ++i)
        dest[i] = storedRomByte(addr + i);
    // Patched in after the plain copy, so the fault addresses are worked out once per call and not
    // for each byte.
    for (auto f : {faultAddr(faultImageBlock, true), faultAddr(faultRomBlock, false)})
        if (f && *f >= addr && *f - addr < size) dest[*f - addr] = changedRomByte(*f);
    noteChangedBytesIn(addr, size);
}

// Gives 0 for the first set and 1 for the second, so test whether there is a value, not whether it
// is nonzero. An empty set, another address or a set under fault.
std::optional<uint64_t> Flash::openableSet(uint64_t addr) {
    const flash::RomParts &r = rom();
    if (addr == flash::kDataRomAt && !r.set1.empty()) {
        if (faultRomSet != 1) return 0;
        kFaultRomSet.fires();
    }
    if (addr == r.set2At && !r.set2.empty()) {
        if (faultRomSet != 2) return 1;
        kFaultRomSet.fires();
    }
    return std::nullopt;
}

} // namespace sim
