// JUnit XML for CI dashboards: one test case per script, the failure message inside.
#pragma once

#include <string>

#include "script/runner.h"

namespace sim {

// Writes FILE; empty on success, else why it could not be written.
std::string WriteJunit(const std::string &path, const std::string &scriptName,
                       const RunRecord &record);

} // namespace sim
