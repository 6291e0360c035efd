// The processor calls: interrupt masking and the program's view of physical RAM.
#include "platform/cpu.h"

#include <cstdio>

#include "device.h"

using sim::Dev;

extern "C" {

// Returns the status as it was before masking, which lets pairs nest: an inner DgIrqRestore puts
// back a status with both masks still set, and only the outermost one unmasks.
uint32_t DgIrqDisable(void) {
    sim::Device &d = Dev();
    d.enter("DgIrqDisable");
    uint32_t prev = d.cpu.status;
    d.cpu.status |= kCpuIrqMask | kCpuFiqMask;
    ++d.cpu.disables;
    return prev;
}

void DgIrqRestore(uint32_t status) {
    sim::Device &d = Dev();
    char args[16];
    std::snprintf(args, sizeof args, "0x%X", status);
    d.enterLogged("DgIrqRestore", [&] { return args; });
    // Only the mode and mask bits come from the caller's status; the others keep their current
    // values.
    const uint32_t control = kCpuModeBits | kCpuIrqMask | kCpuFiqMask;
    d.cpu.status = (d.cpu.status & ~control) | (status & control);
    ++d.cpu.restores;
}

uint32_t DgVirtToPhys(const void *p) {
    sim::Device &d = Dev();
    d.enter("DgVirtToPhys");
    return d.cpu.translate(p, d.ram);
}

int16_t DgPhysMap(uint32_t phys, uint32_t size, DgPhysWindow *out) {
    sim::Device &d = Dev();
    char args[32];
    std::snprintf(args, sizeof args, "0x%X,0x%X", phys, size);
    d.enterLogged("DgPhysMap", [&] { return args; });
    // An odd address or size, or a range outside RAM, is refused before out is written.
    if (!out || (phys & 1) || (size & 1) || !sim::Ram::contains(phys, size)) return -1;
    out->dwPhys = phys;
    out->dwSize = size;
    out->pwData = d.ram.span(phys, size);
    out->pFaults = d.ram.faults().data();
    // The count is taken now, so a window already mapped does not count faults added later.
    out->nFaults = static_cast<uint32_t>(d.ram.faults().size());
    d.ram.noteMapped(phys, size);
    return 0;
}

} // extern "C"
