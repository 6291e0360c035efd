// sdklib battery and adapter calls on the battery model.
#include "device.h"
#include "platform/sdklib.h"

using sim::Dev;

namespace {
constexpr uint16_t kAdapterIn = 0x4; // GetBatteryType: the mains adapter is plugged in
}

extern "C" {

uint16_t GetBatteryType(int16_t which) {
    sim::Device &d = Dev();
    d.enterLogged("GetBatteryType", [&] { return std::to_string(which); });
    d.spend(sim::kPollCostUs);
    d.battery.settle(d.clock.uptimeUs());
    return d.battery.adapter ? kAdapterIn : 0;
}

int16_t BatteryLowCheck(int16_t a, int16_t b) {
    sim::Device &d = Dev();
    d.enterLogged("BatteryLowCheck", [&] { return std::to_string(a) + "," + std::to_string(b); });
    d.spend(sim::kPollCostUs);
    d.battery.settle(d.clock.uptimeUs());
    return d.battery.low() ? 1 : 0;
}

} // extern "C"
