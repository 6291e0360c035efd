// The host's sockets as local Unix-domain stream sockets.
#pragma once

#include "core/host_sockets.h"

namespace sim {

// Offers listening, connecting and byte transfer between processes of one machine, as a stateless
// layer over the system calls. Handles come from listen, connect or accept and end with close.
// Failures come back in the FileResult.
class UnixSockets final : public HostSockets {
  public:
    // OpenPcPort takes the empty text as leave to go on.
    std::string unavailable() override { return {}; }
    size_t maxPathLength() override;
    FileResult listen(const std::string &path, bool nonBlocking) override;
    FileResult connect(const std::string &path) override;
    FileResult accept(int listener, bool nonBlocking) override;
    bool peerIsThisUser(int handle) override;
    FileResult send(int handle, const void *buf, size_t n, bool wait) override;
    FileResult receive(int handle, void *buf, size_t n, bool wait, bool peek) override;
    FileResult poll(int handle, unsigned want, int timeoutMs) override;
    FileResult setSendBuffer(int handle, int bytes) override;
    FileResult close(int handle) override;
};

} // namespace sim
