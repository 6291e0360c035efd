// Device heap model.
#include "models/heap.h"

#include "core/registry.h"

#include <cstdlib>
#include <cstring>

namespace sim {

Heap::~Heap() {
    for (auto &[block, size] : live_)
        std::free(block);
}

void *Heap::alloc(size_t size, bool zero) {
    ++allocations_;
    if (failAt > 0 && --failAt == 0) {
        kFaultAlloc.fires();
        return nullptr;
    }
    void *block = std::malloc(size == 0 ? 1 : size);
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
    std::free(block);
    live_.erase(it);
}

void Heap::releaseAll() {
    for (auto &[block, size] : live_)
        std::free(block);
    live_.clear();
}

size_t Heap::liveBytes() const {
    size_t n = 0;
    for (const auto &[block, size] : live_)
        n += size;
    return n;
}

} // namespace sim
