// dgsim's side of the window module: loaded at the first window.
#include <cstdlib>

#include "modules.h"
#include "window/window_module.h"

namespace sim::window {

std::optional<int> RunWindowModule(Device &d, const Options &o, OpenError *error, Session &s,
                                   std::atomic<bool> &stop) {
    std::string why;
    auto run = reinterpret_cast<ModuleRun>(ModuleEntry(kModuleFile, kModuleEntry, &why));
    if (!run) {
        error->why = "the window's module cannot be loaded: " + why;
        // Where a display is named the window was expected: not finding it is a fault.
        error->displayNamed = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        return std::nullopt;
    }
    int status = run(d, o, error, s, stop);
    if (status < 0) return std::nullopt;
    return status;
}

} // namespace sim::window
