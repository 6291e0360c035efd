// The window is built as a module of its own (libdgsimwindow.so beside dgsim, see
// sim/modules.h) that dgsim loads only when a window is to open: a headless run then loads none of
// the display's libraries (SDL and the sound, X11 and Wayland libraries it brings, about 45 in
// all), which cost a headless start about a fifth of its time.
#pragma once

#include <atomic>
#include <optional>

#include "window/window.h"

namespace sim::window {

// The module's one entry (DgSimWindowRun below): opens the window and runs it until it is closed
// (the exit status), or returns -1 with the reason in `error` when there is no display.
using ModuleRun = int (*)(Device &d, const Options &o, OpenError *error, Session &s,
                          std::atomic<bool> &stop);
inline constexpr const char *kModuleFile = "libdgsimwindow.so";
inline constexpr const char *kModuleEntry = "DgSimWindowRun";

// Loads the module and runs the window: the exit status, or nothing with the reason in
// `error` (no module, no display).
std::optional<int> RunWindowModule(Device &d, const Options &o, OpenError *error, Session &s,
                                   std::atomic<bool> &stop);

} // namespace sim::window

extern "C" int DgSimWindowRun(sim::Device &d, const sim::window::Options &o,
                              sim::window::OpenError *error, sim::Session &s,
                              std::atomic<bool> &stop);
