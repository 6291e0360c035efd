// Save and restore of the program's globals around a device reset.
#include "core/program_memory.h"

#include <cstdint>
#include <vector>

// Bounds of the program's writable memory, from program_memory.ld.
extern "C" unsigned char __dgapp_memory_start[]; // NOLINT
extern "C" unsigned char __dgapp_memory_end[];   // NOLINT

namespace sim {

namespace {

// Byte copies that the address sanitizer does not check: the range holds the redzones it
// puts between instrumented globals, and they are copied back as they were.
__attribute__((no_sanitize("address"))) void CopyOut(std::vector<unsigned char> *to) {
    const volatile unsigned char *p = __dgapp_memory_start;
    size_t n = ProgramMemorySize();
    to->resize(n);
    for (size_t i = 0; i < n; ++i)
        (*to)[i] = p[i];
}

__attribute__((no_sanitize("address"))) void CopyIn(const std::vector<unsigned char> &from) {
    volatile unsigned char *p = __dgapp_memory_start;
    for (size_t i = 0; i < from.size(); ++i)
        p[i] = from[i];
}

std::vector<unsigned char> TakeInitial() {
    std::vector<unsigned char> v;
    CopyOut(&v);
    return v;
}

// Taken during the simulator's static initialisation, before any program code runs (the
// program has no dynamic initialisers: its globals hold their image values from the start).
const std::vector<unsigned char> g_initial = TakeInitial();

} // namespace

size_t ProgramMemorySize() {
    return static_cast<size_t>(__dgapp_memory_end - __dgapp_memory_start);
}

bool InProgramMemory(const void *p, size_t size) {
    auto a = reinterpret_cast<uintptr_t>(p);
    auto lo = reinterpret_cast<uintptr_t>(__dgapp_memory_start);
    auto hi = reinterpret_cast<uintptr_t>(__dgapp_memory_end);
    return a >= lo && a <= hi && size <= hi - a;
}

void RestoreProgramMemory() {
    CopyIn(g_initial);
}

} // namespace sim
