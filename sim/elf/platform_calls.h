// The platform calls the emulated program traps into, by number: the numbering of
// test/device/platform_stubs.py over app/platform, which the device build's traps carry.
#pragma once

#include <cstddef>

namespace sim::elf {

class ElfProgram;

struct CallEntry {
    const char *name;
    void (*serve)(ElfProgram &); // takes the arguments, calls the simulator, sets the results
};

extern const CallEntry kCalls[];
extern const size_t kCallCount;

} // namespace sim::elf
