// The touch panel's test-control backend: its pen events reach the input queue unless the
// panel is made dead.
#pragma once

namespace sim {

class Registry;
class Input;

void RegisterTouchPanelKeys(Registry &r, Input &in); // fault.touch_dead

} // namespace sim
