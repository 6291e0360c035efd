// One PC link connection over a local Unix stream socket: whole messages out, checked
// messages in, every wait bounded by a time limit.
#pragma once

#include <string>

#include "pclink/protocol.h"

namespace pclink {

class Connection {
  public:
    // Takes the socket; `peer` is the side that sends on it.
    Connection(int fd, From peer) : fd_(fd), reader_(peer) {}
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // False with *why when the peer is gone or does not take the bytes within 5 s.
    [[nodiscard]] bool send(const Message &m, std::string *why);

    enum class Got { Message, Nothing, Closed, Bad };
    // Waits up to timeoutMs (0: only what has come) for one whole message.
    [[nodiscard]] Got receive(Message *out, int timeoutMs, std::string *why);

    [[nodiscard]] int fd() const { return fd_; }

  private:
    int fd_;
    FrameReader reader_;
};

// A connected socket to the listener at path, or -1 with *why.
[[nodiscard]] int ConnectUnix(const std::string &path, std::string *why);

// Whether path fits a Unix socket address.
[[nodiscard]] bool UnixPathFits(const std::string &path);

} // namespace pclink
