// Touch panel faults.
#include "models/touch_panel.h"

#include "device.h"

namespace sim {

void RegisterTouchPanelKeys(Device &d) {
    Input &in = d.input;
    AddFaultFlag(d.registry, kFaultTouchDead, &in.panelDead);
}

} // namespace sim
