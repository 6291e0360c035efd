// Running a host program (the card images' mtools) without a shell.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct HostProcess {
    std::vector<std::string> args;   // the program and its arguments, never a command line
    std::vector<std::string> setEnv; // NAME=VALUE entries that replace the host's
    std::string dropEnvPrefix;       // the host's variables starting with this are left out
    std::string missingHint;         // added to the reason when the program cannot start
};

struct HostProcessOutcome {
    int status = -1;    // exit status, -1 when it could not run
    std::string output; // what it wrote (standard output and error), trailing newlines removed
};

HostProcessOutcome RunHostProcess(const HostProcess &p);

} // namespace sim
