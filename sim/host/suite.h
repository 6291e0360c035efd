// A suite of scenario scripts: each runs in a dgsim process of its own (a fresh device),
// several at once; one line per script as it ends, a summary, and the worst exit status.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct SuiteOptions {
    std::string program;               // the dgsim executable
    std::vector<std::string> scripts;  // in the order given
    std::vector<std::string> passArgs; // options every script's run gets
    int jobs = 1;
    std::string junit;  // one file with a case per script, or empty
    std::string report; // a folder with a report per script, or empty
};

// The scripts of a folder (NAME.dgs directly in it, not in its subfolders), sorted.
std::vector<std::string> ScriptsIn(const std::string &dir, std::string *err);

// Runs the suite; returns the highest exit status of its scripts (2 when none could start).
int RunSuite(const SuiteOptions &o);

} // namespace sim
