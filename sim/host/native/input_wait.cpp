// Standard input polled without waiting.
#include "host/input_wait.h"

#include <poll.h>

namespace sim {

bool HostInputWaiting(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

} // namespace sim
