// Device heap model.
#include "models/heap.h"

#include "core/registry.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace sim {

namespace {
constexpr size_t kArenaGrain = 8; // the alignment of the device's heap blocks
}

Heap::~Heap() {
    releaseAll();
}

void Heap::useArena(uint8_t *base, size_t size) {
    // Blocks must go back to the allocator they came from, so this runs before arena_ changes.
    releaseAll();
    arena_ = base;
    free_.clear();
    // Only whole grains are used: a size of 100 gives 96 bytes.
    if (base) free_[0] = size / kArenaGrain * kArenaGrain;
}

// First fit, in the arena's grain.
void *Heap::take(size_t size) {
    if (!arena_) return std::malloc(size);
    size_t need = (size + kArenaGrain - 1) / kArenaGrain * kArenaGrain;
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < need) continue;
        // Both values are copied out before the erase ends the iterator. Taking 16 bytes from a
        // stretch 0 -> 96 leaves 16 -> 80.
        size_t at = it->first, left = it->second - need;
        free_.erase(it);
        if (left) free_[at + need] = left;
        return arena_ + at;
    }
    return nullptr;
}

// Returns a stretch to the arena, joined with its free neighbours.
void Heap::give(void *block, size_t size) {
    if (!arena_) {
        std::free(block);
        return;
    }
    size_t at = static_cast<size_t>(static_cast<uint8_t *>(block) - arena_);
    // Rounds as take() does, so the size must be the one given there, or the stretches would
    // overlap or leak.
    size_t len = (size + kArenaGrain - 1) / kArenaGrain * kArenaGrain;
    auto next = free_.lower_bound(at);
    // With 0 -> 16 and 32 -> 64 free, returning 16 bytes at 16 first absorbs the later stretch (80
    // bytes), then grows the earlier one to 0 -> 96.
    if (next != free_.end() && next->first == at + len) {
        len += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == at) {
            prev->second += len;
            return;
        }
    }
    free_[at] = len;
}

void *Heap::alloc(size_t size, bool zero) {
    ++allocations_;
    // Counts down to one failure: with failAt at 3 two allocations pass, the third fails, and the
    // 0 left behind turns the fault off.
    if (failAt > 0 && --failAt == 0) {
        NoteFaultFired("fault.alloc");
        return nullptr;
    }
    // An empty request still takes one byte, so it gets an address of its own as a key in live_.
    // The size is recorded as 0, which release() and releaseAll() turn back into 1.
    void *block = take(size == 0 ? 1 : size);
    if (!block) return nullptr;
    // Fresh blocks hold a fixed pattern so that reads of unset memory repeat run to run.
    std::memset(block, zero ? 0 : 0xA5, size);
    live_[block] = size;
    return block;
}

void Heap::release(void *block) {
    if (!block) return;
    auto it = live_.find(block);
    if (it == live_.end()) {
        ++badFrees_;
        return;
    }
    give(block, it->second == 0 ? 1 : it->second);
    live_.erase(it);
}

void Heap::releaseAll() {
    for (auto &[block, size] : live_)
        give(block, size == 0 ? 1 : size);
    live_.clear();
}

size_t Heap::liveBytes() const {
    size_t n = 0;
    for (const auto &[block, size] : live_)
        n += size;
    return n;
}

} // namespace sim
