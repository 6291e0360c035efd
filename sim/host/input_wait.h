// Whether the live console's input has something to read without blocking.
#pragma once

namespace sim {

// True when a read of fd would not block (data or its end are there); a host that cannot
// tell answers true, and the read then waits for the next line.
bool HostInputWaiting(int fd);

} // namespace sim
