// Floating-point fault of the system core library: its named state.
#include "models/float_unit.h"

#include "core/registry.h"

namespace sim {

double FloatUnit::operate(double a, double b, char op) const {
    if (kFaultFpuSingle.fires(faultSingle)) {
        float fa = static_cast<float>(a), fb = static_cast<float>(b);
        float r = op == '-' ? fa - fb : op == '/' ? fa / fb : fa * fb;
        return r;
    }
    return op == '-' ? a - b : op == '/' ? a / b : a * b;
}

void RegisterFloatUnitKeys(Registry &r, FloatUnit &f) {
    AddFaultFlag(r, kFaultFpuSingle, &f.faultSingle);
}

} // namespace sim
