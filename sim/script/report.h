// The HTML report of a script run: each line with its outcome and the screen after each
// input and wait, the program's trace and the device state at the end, in one
// self-contained page (screens are embedded).
#pragma once

#include <string>

#include "script/runner.h"

namespace sim {

class Device;

// Writes DIR/index.html (creating DIR); empty on success, else why it could not be written.
// Without a device (a script refused before it ran) the trace and the state are left out.
std::string WriteHtmlReport(const std::string &dir, const std::string &scriptName,
                            const RunRecord &record, const Device *device);

} // namespace sim
