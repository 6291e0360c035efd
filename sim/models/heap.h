// The device heap (lmalloc / lcalloc / _lfree) with leak accounting and an allocation
// fault: the Nth allocation from now fails, as on a device that ran out of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "core/fault.h"

namespace sim {

class Heap {
  public:
    Heap() = default;
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;
    ~Heap(); // releases whatever the program still held (a halted run)

    void *alloc(size_t size, bool zero);
    void release(void *block); // null is ignored; an unknown block is counted, not freed
    void releaseAll();         // a device reset: the program's blocks are gone

    [[nodiscard]] size_t liveBlocks() const { return live_.size(); }
    [[nodiscard]] size_t liveBytes() const;
    [[nodiscard]] uint64_t allocations() const { return allocations_; }
    [[nodiscard]] uint64_t badFrees() const { return badFrees_; }

    long long failAt = 0; // 1: the next allocation fails; 0: none fails

    // Blocks come from [base, base + size) from now on instead of the host's heap (a program
    // whose memory is an emulated one). Only while no block is live.
    void useArena(uint8_t *base, size_t size);

  private:
    std::map<void *, size_t> live_;
    uint8_t *arena_ = nullptr;
    std::map<size_t, size_t> free_; // the arena's free stretches: offset -> size
    void *take(size_t size);
    void give(void *block, size_t size);
    uint64_t allocations_ = 0;
    uint64_t badFrees_ = 0;
};

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultAlloc{
    .key = "fault.alloc",
    .doc = "the Nth heap allocation from now fails (1 = the next); 0 = none",
    .where = "the heap",
    .values = "N"};

} // namespace sim
