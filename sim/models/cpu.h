// The processor: its status word with the interrupt masks, a record of masking and of
// platform calls made while masked, and where the program's code and stack lie in RAM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cpu.h"

namespace sim {

class Ram;
class Registry;

class Cpu {
  public:
    static constexpr uint32_t kSupervisorMode = 0x13;
    static constexpr uint32_t kCodeImageSize = 0x100000; // the program's code, folded into 1 MiB

    uint32_t status = kSupervisorMode; // interrupts enabled

    // Placement in physical RAM (both must leave room for the RAM test's exclusion windows).
    uint32_t codeBase = 0x30100000; // the program's code starts here
    uint32_t stackTop = 0x30380000; // its stack grows down from here

    // Where the program's stack and code lie in host memory when it does not run natively
    // (an emulated program's memory); empty: the program thread's stack and this executable.
    struct HostRange {
        uintptr_t lo = 0, hi = 0;
        [[nodiscard]] bool holds(uintptr_t a) const { return a >= lo && a < hi; }
    };
    HostRange programStack, programCode;

    // Instructions the program executed (an emulated program; 0 for a native one).
    uint64_t instructions = 0;

    // Record for tests.
    uint64_t disables = 0, restores = 0;
    std::vector<std::string> maskedCalls;         // platform calls made with IRQ or FIQ masked
    uint32_t lastStackPhys = 0, lastCodePhys = 0; // last translations of each kind

    [[nodiscard]] bool masked() const { return (status & (kCpuIrqMask | kCpuFiqMask)) != 0; }
    // Called by every platform call: one made while masked is recorded (on the device it
    // would wait for an interrupt that cannot come).
    void noteCall(const char *name);

    // Physical address of a host address of the program: RAM, its thread's stack or its code.
    uint32_t translate(const void *p, Ram &ram);
};

void RegisterCpuKeys(Registry &r, Cpu &c); // cpu.*

} // namespace sim
