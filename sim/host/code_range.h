// Where the host keeps the simulator's machine code, for telling a code address from data.
#pragma once

#include <cstdint>

namespace sim {

// The executable's code as [lo, hi) in the address space that data pointers use; false
// where code has no such addresses (WebAssembly keeps code apart from memory).
bool HostCodeRange(uintptr_t *lo, uintptr_t *hi);

} // namespace sim
