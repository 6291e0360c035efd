// Every fault the simulated device can be given, as the models declare them (core/fault.h):
// the fault list of --list-faults, the fault sweep and the check of docs/device-state.md.
#pragma once

#include <span>
#include <string>

#include "core/fault.h"

namespace sim {

std::span<const Fault *const> DeclaredFaults();
const Fault *FindFault(const std::string &key); // null when no fault has the key

} // namespace sim
