// The device program's writable memory (its globals: the .data and .bss of libdgapp.a, which
// program_memory.ld gathers in one range). A device reset puts back the values it held before
// the program first ran, as a real reset starts the program from its image again.
#pragma once

#include <cstddef>

namespace sim {

// Whether [p, p + size) lies inside the program's writable memory.
[[nodiscard]] bool InProgramMemory(const void *p, size_t size);
[[nodiscard]] size_t ProgramMemorySize();

// Puts back the program's globals as they were at start. Call only while no frame of the
// program is live (after a reset unwound it, before it starts again).
void RestoreProgramMemory();

} // namespace sim
