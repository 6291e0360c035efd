// The processor's memory-mapped registers as the program writes them.
#include <cstdio>

#include "device.h"
#include "platform/system_reset.h"

using sim::Dev;

extern "C" {

void DgRegWrite32(uint32_t phys, uint32_t value) {
    sim::Device &d = Dev();
    char args[32];
    std::snprintf(args, sizeof args, "0x%X,0x%X", phys, value);
    d.enterLogged("DgRegWrite32", [&] { return args; });
    // Only the software-reset register is modelled; stores elsewhere have no effect.
    if (phys == kRegSoftReset && value == kSoftResetMagic) sim::ResetDevice(d.reset, d.scheduler);
}

} // extern "C"
