// Touch panel faults.
#include "models/touch_panel.h"

#include "core/registry.h"
#include "models/input.h"

namespace sim {

void RegisterTouchPanelKeys(Registry &r, Input &in) {
    AddFaultFlag(r, kFaultTouchDead, &in.panelDead);
}

} // namespace sim
