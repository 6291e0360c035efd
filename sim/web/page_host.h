// The page's host: the web host, with the temporary folder (a script run's disks, the live
// device's RAM disks) and the live device's state folder in memory, so that the program's
// thread reaches them without a message to the module's main thread. The state the worker
// keeps in IndexedDB (a folder of emscripten's file system) is copied into that folder when a
// device starts and back when it saves.
#pragma once

#include <string>

namespace sim::web {

inline constexpr const char *kMemoryTemp = "/tmp";
inline constexpr const char *kLiveState = "/live-state"; // the live device's state folder

// Makes the page's host the current one (once, before the first device).
void UsePageHost();

// The kept folder's state into the live state folder (made the same), and back: "" or what
// failed.
std::string TakeKeptState(const std::string &kept);
std::string KeepState(const std::string &kept);

} // namespace sim::web
