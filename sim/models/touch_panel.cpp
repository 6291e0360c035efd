// Touch panel faults.
#include "models/touch_panel.h"

#include "device.h"

namespace sim {

void RegisterTouchPanelKeys(Device &d) {
    Input &in = d.input;
    d.registry.add(
        "fault.touch_dead", [&in] { return std::string(in.panelDead ? "1" : "0"); },
        [&in](const std::string &v) -> std::string {
            bool dead;
            if (!ParseBool(v, &dead))
                return "expected 1 (the panel reports no pen events) or 0, got '" + v + "'";
            in.panelDead = dead;
            return {};
        });
}

} // namespace sim
