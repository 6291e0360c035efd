// A run of the program on a simulated device: the program's thread in lockstep with the
// controller, and the controller's ways to let it run (to its next input wait, for a span
// of virtual time, until a condition holds) and to stop it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/lockstep.h"
#include "device.h"

namespace sim {

class Session {
  public:
    explicit Session(Device &device);
    ~Session(); // halts the program if it still runs
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Starts the program (it runs at the first resume).
    void start(std::function<void()> program);

    Stop resume(const Wake &wake);
    Stop runUntilIdle() { return resume(Wake{}); }
    Stop runFor(double seconds); // virtual seconds, input waits pass
    // Until the condition holds at an input wait (Condition), while time passes (Seen), or
    // the timeout (Deadline). `changes`, when given, tells when the condition is worth a look.
    Stop runUntil(std::function<bool()> condition, double timeoutSeconds,
                  std::function<uint64_t()> changes = nullptr);
    void halt();

    [[nodiscard]] bool finished() const { return last_ == Stop::Finished; }
    [[nodiscard]] Stop lastStop() const { return last_; }
    [[nodiscard]] const char *lastCall() const { return lockstep_.lastCall(); }
    [[nodiscard]] Device &device() { return device_; }

    std::chrono::milliseconds hangLimit{10000}; // wall time without a platform call
    std::chrono::milliseconds slice = std::chrono::milliseconds::max(); // preemption (window)

  private:
    Device &device_;
    Lockstep lockstep_;
    Stop last_ = Stop::Idle;
    Device *previous_ = nullptr;
};

} // namespace sim
