// Program runs in lockstep with the controller.
#include "session.h"

#include <cmath>

namespace sim {

Session::Session(Device &device) : device_(device), previous_(DeviceScope::CurrentDeviceOrNull()) {
    SetCurrentDevice(&device_);
    device_.lockstep = &lockstep_;
}

Session::~Session() {
    halt();
    device_.lockstep = nullptr;
    SetCurrentDevice(previous_);
}

void Session::start(std::function<void()> program) {
    device_.startProgram();
    // A device reset unwinds the program to here; it starts again from its entry.
    lockstep_.start([this, program = std::move(program)] {
        for (;;) {
            try {
                program();
                return;
            } catch (const DeviceReset &) {
                RestartProgram(device_);
            }
        }
    });
}

Stop Session::resume(const Wake &wake) {
    last_ = lockstep_.resume(wake, hangLimit, slice);
    return last_;
}

Stop Session::runFor(double seconds) {
    Wake w;
    w.atIdle = false;
    w.deadlineUs = device_.clock.uptimeUs() + static_cast<uint64_t>(std::llround(seconds * 1e6));
    return resume(w);
}

Stop Session::runUntil(std::function<bool()> condition, double timeoutSeconds,
                       std::function<uint64_t()> changes) {
    Wake w;
    w.atIdle = false;
    w.condition = std::move(condition);
    w.changes = std::move(changes);
    w.deadlineUs =
        device_.clock.uptimeUs() + static_cast<uint64_t>(std::llround(timeoutSeconds * 1e6));
    return resume(w);
}

void Session::halt() {
    if (last_ == Stop::Hung) return;
    lockstep_.halt();
    last_ = Stop::Finished;
}

} // namespace sim
