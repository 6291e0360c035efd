// The touch panel's test-control backend: its pen events reach the input queue unless the
// panel is made dead.
#pragma once

namespace sim {

class Device;

void RegisterTouchPanelKeys(Device &d); // fault.touch_dead

} // namespace sim
