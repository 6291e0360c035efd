// The main RAM from 0x30000000: halfwords that hold what the running system left there,
// and data-line faults (bits of a range of halfwords that read as fixed values).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fault.h"
#include "platform/cpu.h"

namespace sim {

class Registry;

class Ram {
  public:
    static constexpr uint32_t kBase = kPhysRamBase;
    static constexpr uint32_t kSize = 0x800000; // 8 MiB

    [[nodiscard]] static bool contains(uint32_t phys, uint32_t size) {
        return phys >= kBase && size <= kSize && phys - kBase <= kSize - size;
    }

    // Where the halfwords lie in the host's memory (for address translation); nothing of
    // them is filled by asking.
    uint16_t *base();
    // The halfwords of [phys, phys + size), each filled on first touch, block by block,
    // with contents that differ from word to word (the same every run).
    uint16_t *span(uint32_t phys, uint32_t size);
    // As the processor reads them: the faults apply.
    [[nodiscard]] uint16_t read16(uint32_t phys);
    void write16(uint32_t phys, uint16_t value);
    [[nodiscard]] std::vector<uint16_t> snapshot(uint32_t phys, uint32_t size);

    // "FROM-TO:MASK=VALUE;..." (hex or decimal); empty or "none" clears. Empty result or
    // what was wrong. The stored bits take the faulty values at once, so a saved and
    // restored halfword stays as it was.
    std::string setFaults(const std::string &spec);
    [[nodiscard]] std::string faultsText() const;
    [[nodiscard]] const std::vector<DgPhysFault> &faults() const { return faults_; }
    // The program now reads [phys, phys + size): records fault.ram_stuck when a fault is in it.
    void noteMapped(uint32_t phys, uint32_t size) const;

    // What the running system keeps from the RAM's base (its image): put in when the RAM is
    // first used, and again by reloadStartContents when the image changes (call
    // keepStartContents before, so that what the old image left stays where the new one
    // does not reach).
    // Asked for its bytes in [from, upTo), it gives a start of it reaching upTo, or all of it.
    std::function<const std::vector<uint8_t> &(size_t from, size_t upTo)> startContents;
    void keepStartContents();
    void reloadStartContents();

    static constexpr uint32_t kBlockBytes = 0x10000; // filled as a whole on first touch
    static constexpr uint32_t kBlocks = kSize / kBlockBytes;

  private:
    std::unique_ptr<uint16_t[]> words_; // kSize / 2 of them once used
    std::vector<bool> filled_;          // per block
    std::vector<DgPhysFault> faults_;
    void fill(uint32_t block);
    void fillRange(uint32_t offset, uint32_t size);
    void overlayStartContents(uint32_t block);
    void applyFaults();
};

void RegisterRamKeys(Registry &r, Ram &ram); // fault.ram_stuck

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultRamStuck{
    .key = "fault.ram_stuck",
    .doc = "halfwords of a range read some bits fixed, whatever is written",
    .where = "the main RAM",
    .more = "halfwords in [FROM, TO) read the bits of MASK as VALUE "
            "(0x30000400-0x30400000:0xFF00=0xFF00: the high byte lane stuck at 1; a two-byte "
            "range is one bad halfword); the stored bits take those values when the fault is "
            "set. The RAM runs from 0x30000000 for 8 MiB, its contents the same pseudo-random "
            "words at every start",
    .values = "FROM-TO:MASK=VALUE;... or none"};

} // namespace sim
