// The system core library's software floating point: double-precision operations, with a
// fault that carries them out in single precision (a wrong library build on the device).
#pragma once

#include "core/fault.h"

namespace sim {

class Registry;

struct FloatUnit {
    bool faultSingle = false; // fault.fpu_single

    // a - b, a / b or a * b (op '-', '/', '*'), in single precision under the fault.
    [[nodiscard]] double operate(double a, double b, char op) const;
};

// fault.fpu_single.
void RegisterFloatUnitKeys(Registry &r, FloatUnit &f);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultFpuSingle{
    .key = "fault.fpu_single",
    .doc = "double arithmetic in single precision",
    .where = "the core library's arithmetic",
    .more = "`CoreDoubleSub`, `CoreDoubleDiv` and `CoreDoubleMul` compute in single precision"};

} // namespace sim
