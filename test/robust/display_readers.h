// Where on the program's stack a fault is met: the sweep names the program's functions
// (its executable exports their symbols) to tell the reads that feed only what the menus
// display from those a test's result depends on, and a fallback the program is built to
// make from a failure it swallows.
#pragma once

namespace robust {

// True when the calling thread's stack runs through a function whose name holds `name`.
[[nodiscard]] bool StackRunsThrough(const char *name);

// True when it runs through one of the menus' display readers: each reads its sources
// afresh on every draw and shows a blank or nothing when one cannot be read; none of them
// gives a verdict, so a fault met there alone cannot be reported by any test.
[[nodiscard]] bool InDisplayReader();

} // namespace robust
