// Shared pieces of the fuzz targets: one simulated device kept across inputs (building one
// fills 8 MiB of RAM, far slower than one input), and splitting an input into parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device.h"

namespace dgfuzz {

// The device every input of this process acts on; current for platform calls.
sim::Device &SharedDevice();

// Forgets what the device logged (trace lines, calls) during an input: the logs would grow
// over millions of inputs, and an input that leaves heap blocks behind is run once more by
// libFuzzer with a leak check, which costs more than the input.
void ForgetLogs(sim::Device &d);
// The same, and a blank screen without texts, for targets whose inputs each draw their own
// screens.
void EndInput(sim::Device &d);

// The input up to the first NUL, and what follows it (empty when there is none).
std::pair<std::string_view, std::string_view> SplitAtNul(const uint8_t *data, size_t size);

} // namespace dgfuzz
