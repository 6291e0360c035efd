// Node's file streams under WebAssembly cannot be polled: reads wait instead (the scenario
// tests give the console a file or a pipe; the web page feeds its console otherwise).
#include "host/input_wait.h"

namespace sim {

bool HostInputWaiting(int) {
    return true;
}

} // namespace sim
