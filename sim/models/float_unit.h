// The system core library's software floating point: double-precision operations, with a
// fault that carries them out in single precision (a wrong library build on the device).
#pragma once

namespace sim {

class Device;

struct FloatUnit {
    bool faultSingle = false; // fault.fpu_single
};

// fault.fpu_single.
void RegisterFloatUnitKeys(Device &d);

} // namespace sim
