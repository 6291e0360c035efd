// Program runs in lockstep with the controller.
#include "session.h"

#include <cmath>

namespace sim {

Session::Session(Device &device) : device_(device), previous_(DeviceScope::CurrentDeviceOrNull()) {
    SetCurrentDevice(&device_);
    device_.scheduler.attach(&lockstep_);
}

Session::~Session() {
    halt();
    device_.scheduler.attach(nullptr);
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
                device_.restartProgram();
            }
        }
    });
}

Stop Session::resume(const Wake &wake) {
    if (!interrupt || slice != std::chrono::milliseconds::max()) {
        last_ = lockstep_.resume(wake, hangLimit, slice);
        return last_;
    }
    // Preemption costs no virtual time: the program goes on as if it had not been stopped.
    const auto poll = std::chrono::milliseconds(50);
    do {
        if (*interrupt) {
            halt();
            return last_;
        }
        last_ = lockstep_.resume(wake, hangLimit, poll);
    } while (last_ == Stop::Preempted);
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
