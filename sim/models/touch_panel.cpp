// Touch panel faults.
#include "models/touch_panel.h"

#include "device.h"

namespace sim {

void RegisterTouchPanelKeys(Device &d) {
    Input &in = d.input;
    AddFlagKey(d.registry, "fault.touch_dead", &in.panelDead, "the panel reports no pen events");
}

} // namespace sim
