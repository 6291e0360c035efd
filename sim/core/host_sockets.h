// The sockets part of the host's services: byte streams between processes of this machine
// (local stream sockets named by a path), for the cable between two units and the PC link.
// Integer handles and the results of core/host_files.h; nothing throws.
#pragma once

#include <cstddef>
#include <string>

#include "core/host_files.h"

namespace sim {

// What poll() found; several may hold at once.
enum SocketEvent : unsigned {
    kSocketReadable = 1u << 0,   // bytes (or a connection, or the end) wait to be read
    kSocketWritable = 1u << 1,   // bytes may be sent without waiting
    kSocketPeerClosed = 1u << 2, // the peer will send no more
    kSocketHungUp = 1u << 3,     // the connection is gone both ways
    kSocketBroken = 1u << 4,     // an error is pending
};

class HostSockets {
  public:
    virtual ~HostSockets() = default;
    // Empty where sockets work; else why this host has none, for whoever asked for one.
    virtual std::string unavailable() = 0;
    virtual size_t maxPathLength() = 0; // the longest path a socket may have
    // Whether a listener makes a socket file at its path (that a listener then removes);
    // where it does not, a path is only the name that connections find it by.
    virtual bool listenersMakeFiles() { return true; }
    // A socket listening at path that only this user may connect to (a queue of 4).
    virtual FileResult listen(const std::string &path, bool nonBlocking) = 0;
    // A connection to the listener at path; EAGAIN when that listener's queue is full.
    virtual FileResult connect(const std::string &path) = 0;
    virtual FileResult accept(int listener, bool nonBlocking) = 0; // EAGAIN: none waits
    virtual bool peerIsThisUser(int handle) = 0;
    // Some of the bytes, at least one (or an error); never a signal when the peer is gone.
    // Without wait: EAGAIN when the socket takes nothing now.
    virtual FileResult send(int handle, const void *buf, size_t n, bool wait) = 0;
    // Up to n bytes; 0 when the peer closed. peek: they stay to be received again.
    virtual FileResult receive(int handle, void *buf, size_t n, bool wait, bool peek) = 0;
    // Waits up to timeoutMs (0: no wait, -1: no limit) for one of want (SocketEvent bits);
    // the value holds those that hold (hang-ups and errors always count), 0 on timeout.
    virtual FileResult poll(int handle, unsigned want, int timeoutMs) = 0;
    virtual FileResult setSendBuffer(int handle, int bytes) = 0;
    virtual FileResult close(int handle) = 0;
};

} // namespace sim
