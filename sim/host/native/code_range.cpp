// The executable's code range on an ELF host, from the linker's symbols.
#include "host/code_range.h"

extern "C" char __executable_start; // NOLINT
extern "C" char etext;              // NOLINT

namespace sim {

bool HostCodeRange(uintptr_t *lo, uintptr_t *hi) {
    *lo = reinterpret_cast<uintptr_t>(&__executable_start);
    *hi = reinterpret_cast<uintptr_t>(&etext);
    return true;
}

} // namespace sim
