// Floating-point fault of the system core library: its named state.
#include "models/float_unit.h"

#include "device.h"

namespace sim {

void RegisterFloatUnitKeys(Device &d) {
    FloatUnit &f = d.fpu;
    AddFlagKey(d.registry, "fault.fpu_single", &f.faultSingle,
               "double arithmetic in single precision");
}

} // namespace sim
