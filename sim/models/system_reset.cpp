// Device reset: its driver, its counter and what a restart clears.
#include "models/system_reset.h"

#include <memory>

#include "core/program_memory.h"
#include "device.h"
#include "platform/system_reset.h"

namespace sim {

namespace {

class ArchDriver : public Driver {
  public:
    explicit ArchDriver(Device &d) : d_(d) {}
    bool open() override {
        if (d_.reset.failArchOpen) kFaultArchOpen.fires();
        return !d_.reset.failArchOpen;
    }
    int16_t control(uint32_t code, const void *, uint32_t, void *, uint32_t,
                    uint32_t *returned) override {
        if (returned) *returned = 0;
        if (code != kIoctlArchReset) return 0;
        ResetDevice(d_);
        return 1; // a direct call: the reset was counted
    }

  private:
    Device &d_;
};

} // namespace

void ResetDevice(Device &d) {
    ++d.reset.resets;
    if (d.scheduler.controlled()) throw DeviceReset{};
}

void RestartProgram(Device &d) {
    d.heap.releaseAll();
    d.drivers.closeAll();
    d.input.clear();
    if (d.input.clockEventsSelected()) ClockEventsSelected(d.rtcAlarm, d.clock, d.input, false);
    d.input.eventMask = 0;
    d.cpu.status = Cpu::kSupervisorMode;
    d.startProgram();
    RestoreProgramMemory();
}

void RegisterResetKeys(Device &d) {
    Registry &r = d.registry;
    SystemReset &s = d.reset;
    r.addReadOnly("power.resets", [&s] { return std::to_string(s.resets); });
    AddFaultFlag(r, kFaultArchOpen, &s.failArchOpen);
    d.drivers.add(kDevArch, std::make_shared<ArchDriver>(d));
}

} // namespace sim
