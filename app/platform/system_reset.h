// The device's two ways to restart itself: the architecture driver "\\?\ARCH" and, on
// processors that have it, the memory-mapped software-reset register.
#pragma once

#include <cstdint>

constexpr const char *kDevArch = "\\\\?\\ARCH";
constexpr uint32_t kIoctlArchReset = 0x102; // in: none; out: none. Does not return

constexpr uint32_t kRegSoftReset = 0x4C000044;   // software-reset register (physical)
constexpr uint32_t kSoftResetMagic = 0x533C2443; // the value that restarts the processor

extern "C" {

// A 32-bit store to a memory-mapped register of the processor. A store of kSoftResetMagic to
// kRegSoftReset does not return.
void DgRegWrite32(uint32_t phys, uint32_t value);

} // extern "C"
