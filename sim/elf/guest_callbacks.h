// The program's callbacks as the simulator calls them: each function of the program that a
// platform call is given becomes a host function of the type the simulator expects, which
// calls into the emulated program (buffers copied onto its stack and back). Host functions
// handed back to the program become addresses it can call.
#pragma once

#include <cstdint>

#include "platform/usb.h"
#include "platform/usb_storage.h"

namespace sim::elf {

class ElfProgram;

DgUmsStatusProc HostStatusProc(uint32_t guest);
DgPassThroughProc HostPassThrough(uint32_t guest);
DgDeviceExistProc HostExistProc(uint32_t guest);
DgUsbReceive HostReceive(uint32_t guest);

// The program's address of a handler the simulator holds (one of the program's, or the
// simulator's own, reached through a trap).
uint32_t GuestExistProc(ElfProgram &p, DgDeviceExistProc host);

} // namespace sim::elf
