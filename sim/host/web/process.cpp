// A web page starts no programs: cards there are folders, not images.
#include "host/process.h"

namespace sim {

HostProcessOutcome RunHostProcess(const HostProcess &p) {
    HostProcessOutcome o;
    o.output = (p.args.empty() ? std::string("a program") : p.args[0]) +
               ": a web page runs no host programs (cards are folders there)";
    return o;
}

} // namespace sim
