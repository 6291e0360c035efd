// Floating-point fault of the system core library: its named state.
#include "models/float_unit.h"

#include "core/registry.h"

namespace sim {

void RegisterFloatUnitKeys(Registry &r, FloatUnit &f) {
    AddFaultFlag(r, kFaultFpuSingle, &f.faultSingle);
}

} // namespace sim
