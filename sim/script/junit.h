// JUnit XML for CI dashboards: one test case per script, the failure message inside.
#pragma once

#include <string>
#include <vector>

#include "script/runner.h"

namespace sim {

// Writes FILE; empty on success, else why it could not be written.
std::string WriteJunit(const std::string &path, const std::string &scriptName,
                       const RunRecord &record);

// Writes FILE with the test cases of the JUnit files `parts` (one per script of a suite),
// in their order; a part that cannot be read is left out.
std::string MergeJunit(const std::string &path, const std::vector<std::string> &parts);

} // namespace sim
