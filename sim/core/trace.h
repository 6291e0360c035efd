// The debug port as a model sees it: text written to it, lines ended by '\n'.
#pragma once

#include <functional>
#include <string>

namespace sim {

using TraceSink = std::function<void(const std::string &text)>;

} // namespace sim
