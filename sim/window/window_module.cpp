// The module's entry (built into libdgsimwindow.so only).
#include "window/window_module.h"

extern "C" int DgSimWindowRun(sim::Device &d, const sim::window::Options &o,
                              sim::window::OpenError *error, sim::Session &s,
                              std::atomic<bool> &stop) {
    auto w = sim::window::Window::Open(d, o, error);
    return w ? w->run(s, stop) : -1;
}
