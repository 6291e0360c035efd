// Floating-point fault of the system core library: its named state.
#include "models/float_unit.h"

#include "device.h"

namespace sim {

void RegisterFloatUnitKeys(Device &d) {
    FloatUnit &f = d.fpu;
    AddFaultFlag(d.registry, kFaultFpuSingle, &f.faultSingle);
}

} // namespace sim
