// Device reset: its driver and its counter.
#include "models/system_reset.h"

#include <memory>

#include "core/registry.h"
#include "core/scheduler.h"
#include "models/drivers.h"
#include "platform/system_reset.h"

namespace sim {

namespace {

// Counts device resets and, when the scheduler is controlled, unwinds the caller by throwing
// DeviceReset. The driver's reset request goes through ResetDevice like a direct call, so both
// share the one counter in SystemReset. RegisterResetKeys publishes that counter, the open fault
// and the driver, which refer to the state and do not copy it.
class ArchDriver : public Driver {
  public:
    ArchDriver(SystemReset &s, const Scheduler &scheduler) : s_(s), scheduler_(scheduler) {}
    bool open() override {
        if (s_.failArchOpen) kFaultArchOpen.fires();
        return !s_.failArchOpen;
    }
    int16_t control(uint32_t code, const void *, uint32_t, void *, uint32_t,
                    uint32_t *returned) override {
        if (returned) *returned = 0;
        if (code != kIoctlArchReset) return 0;
        ResetDevice(s_, scheduler_);
        return 1; // a direct call: the reset was counted
    }

  private:
    SystemReset &s_;
    const Scheduler &scheduler_;
};

} // namespace

void ResetDevice(SystemReset &s, const Scheduler &scheduler) {
    // Counted before the throw, since nothing after it runs. With an uncontrolled scheduler the
    // call returns, and control() then answers 1.
    ++s.resets;
    if (scheduler.controlled()) throw DeviceReset{};
}

void RegisterResetKeys(Registry &r, DriverTable &drivers, SystemReset &s,
                       const Scheduler &scheduler) {
    r.addReadOnly("power.resets", [&s] { return std::to_string(s.resets); });
    AddFaultFlag(r, kFaultArchOpen, &s.failArchOpen);
    drivers.add(kDevArch, std::make_shared<ArchDriver>(s, scheduler));
}

} // namespace sim
