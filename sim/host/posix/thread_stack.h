// The calling thread's stack, from its attributes: what both the native and the web host
// report for the processor's address translation.
#pragma once

#include <cstdint>

namespace sim {

bool CallingThreadStack(uintptr_t *lo, uintptr_t *hi);

} // namespace sim
