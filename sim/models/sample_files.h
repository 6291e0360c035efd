// The checksummed files a device leaves the factory with, put on C: at the first start of
// a state folder.
#pragma once

#include <string>

#include "core/trace.h"

namespace sim {

class Disks;

// A marker in the state folder says it was done, so a formatted C: stays empty; without a
// state folder every start seeds them, when C: is
// first used after it. A folder the user gives for C: (disk.C) is never
// written to. A file that cannot be written is told on the trace.
void SeedSampleFiles(Disks &disks, const std::string &stateDir, const TraceSink &trace);

} // namespace sim
