// The page's host: the web host, with the temporary folder (where a script run's disks and a
// live device's RAM disks lie) in memory, so that the program's thread reaches them without a
// message to the module's main thread. The kept state (/state) stays in the browser's file
// system, which the worker saves to IndexedDB.
#pragma once

namespace sim::web {

inline constexpr const char *kMemoryTemp = "/tmp";

// Makes the page's host the current one (once, before the first device).
void UsePageHost();

} // namespace sim::web
