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

    // The halfwords, made on first use with contents that differ from word to word.
    uint16_t *words();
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

    // What the running system keeps from the RAM's base (its image): put in when the RAM is
    // first used, and again by reloadStartContents when the image changes.
    std::function<const std::vector<uint8_t> &()> startContents;
    void reloadStartContents();

  private:
    std::unique_ptr<uint16_t[]> words_; // kSize / 2 of them once made
    std::vector<DgPhysFault> faults_;
    void applyFaults();
};

void RegisterRamKeys(Registry &r, Ram &ram); // fault.ram_stuck

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultRamStuck{
    "fault.ram_stuck", "halfwords of a range read some bits fixed, whatever is written",
    "the main RAM"};

} // namespace sim
