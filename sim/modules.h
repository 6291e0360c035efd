// Parts of dgsim built as modules beside the executable (the window, the ARM emulator) and
// loaded when first needed, so that a run that needs neither loads none of their libraries.
#pragma once

#include <string>

namespace sim {

// The entry `symbol` of the module `file` found beside the running executable, loaded once
// and kept until the process ends (its libraries may keep threads and handlers); null, with
// the reason in `error`, when it cannot be loaded or has no such entry.
void *ModuleEntry(const char *file, const char *symbol, std::string *error);

} // namespace sim
