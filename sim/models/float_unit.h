// The system core library's software floating point: double-precision operations, with a
// fault that carries them out in single precision (a wrong library build on the device).
#pragma once

#include "core/fault.h"

namespace sim {

class Registry;

struct FloatUnit {
    bool faultSingle = false; // fault.fpu_single
};

// fault.fpu_single.
void RegisterFloatUnitKeys(Registry &r, FloatUnit &f);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultFpuSingle{"fault.fpu_single", "double arithmetic in single precision",
                                       "the core library's arithmetic"};

} // namespace sim
