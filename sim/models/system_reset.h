// Device reset: the architecture driver "\\?\ARCH" and the processor's software-reset
// register. A reset unwinds the program and starts it again from its entry on the same
// device: its memory as at start, while the clock, the factory block, the disks and the
// touch-panel firmware stay as they are.
#pragma once

#include <cstdint>

#include "core/fault.h"

namespace sim {

class Registry;
class DriverTable;
class Scheduler;

// Thrown on the program thread by a reset; the session catches it, restarts the device's
// program side (Device::restartProgram) and calls the program's entry again.
struct DeviceReset {};

struct SystemReset {
    bool failArchOpen = false; // fault.arch_open
    uint64_t resets = 0;       // power.resets
};

// The processor restarts. On the program thread this does not return (DeviceReset); in a
// direct call (a unit test) the reset is only counted.
void ResetDevice(SystemReset &s, const Scheduler &scheduler);

// power.resets, fault.arch_open, the "\\?\ARCH" driver.
void RegisterResetKeys(Registry &r, DriverTable &drivers, SystemReset &s,
                       const Scheduler &scheduler);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultArchOpen{
    .key = "fault.arch_open",
    .doc = "opening \\\\?\\ARCH fails",
    .where = "the architecture driver",
    .more =
        "the program then falls back to the software-reset register (0x4C000044) on K62 models"};

} // namespace sim
