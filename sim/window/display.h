// The display the window opens on: which one the environment names, and why an X display
// that is named cannot be opened.
#pragma once

#include <string>

namespace sim::window {

// "DISPLAY=:5", "WAYLAND_DISPLAY=wayland-0" (both, when both are set); empty when neither is.
std::string NamedDisplay();

// What a fresh connection to the X display `name` finds wrong, or what it finds when the
// server does answer.
std::string XDisplayProblem(const std::string &name);

} // namespace sim::window
