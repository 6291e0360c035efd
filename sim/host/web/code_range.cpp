// WebAssembly: functions live in a table, not in memory, so no pointer is a code address.
#include "host/code_range.h"

namespace sim {

bool HostCodeRange(uintptr_t *, uintptr_t *) {
    return false;
}

} // namespace sim
