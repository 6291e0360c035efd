// Every fault the simulated device can be given, as the models declare them (core/fault.h):
// the fault list of --list-faults, the fault sweep and docs/device-state.md's fault table.
#pragma once

#include <span>
#include <string>

#include "core/fault.h"

namespace sim {

std::span<const Fault *const> DeclaredFaults();
const Fault *FindFault(const std::string &key); // null when no fault has the key
// The docs' table of faults (Markdown): key, values, default, the part it acts in, what it
// does.
std::string FaultsMarkdown();

} // namespace sim
