// Floating-point fault of the system core library: its named state.
#include "models/float_unit.h"

#include "device.h"

namespace sim {

void RegisterFloatUnitKeys(Device &d) {
    FloatUnit &f = d.fpu;
    d.registry.add(
        "fault.fpu_single", [&f] { return std::string(f.faultSingle ? "1" : "0"); },
        [&f](const std::string &v) -> std::string {
            bool on;
            if (!ParseBool(v, &on))
                return "expected 1 (double arithmetic in single precision) or 0, got '" + v + "'";
            f.faultSingle = on;
            return {};
        });
}

} // namespace sim
