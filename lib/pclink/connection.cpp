// PC link connection: framing on a Unix stream socket with bounded waits.
#include "pclink/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pclink {

namespace {

// Moves whole messages over a stream socket without blocking in the socket calls themselves. A
// Connection owns the descriptor it is given and closes it; send encodes a message and pushes its
// bytes until a deadline, while receive feeds whatever arrives into reader_ and asks it for a
// finished message. Partial frames stay in reader_ between receive calls, so a timeout loses
// nothing.
constexpr int kSendLimitMs = 5000;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool UnixPathFits(const std::string &path) {
    // The strict comparison leaves room for the closing zero byte: with Linux's 108-byte sun_path,
    // 107 characters fit.
    return !path.empty() && path.size() < sizeof(sockaddr_un{}.sun_path);
}

int ConnectUnix(const std::string &path, std::string *why) {
    if (!UnixPathFits(path)) {
        *why = "socket path '" + path + "' is empty or too long";
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        *why = "cannot connect to " + path + ": " + std::strerror(errno);
        // The text in *why is built before this close, which may change errno.
        close(fd);
        return -1;
    }
    return fd;
}

Connection::~Connection() {
    if (fd_ >= 0) close(fd_);
}

// On false, part of the frame may already be with the peer, so a further send on this socket would
// land in the middle of that frame.
bool Connection::send(const Message &m, std::string *why) {
    std::vector<uint8_t> frame = Encode(m);
    size_t done = 0;
    int64_t until = NowMs() + kSendLimitMs;
    while (done < frame.size()) {
        // A full socket buffer must give EAGAIN here instead of blocking past the limit, and a
        // vanished peer EPIPE instead of a SIGPIPE.
        ssize_t n =
            ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && NowMs() < until) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 50);
            continue;
        }
        *why = n < 0 && errno != EAGAIN ? std::string("send: ") + std::strerror(errno)
                                        : "the peer does not take data";
        return false;
    }
    return true;
}

Connection::Got Connection::receive(Message *out, int timeoutMs, std::string *why) {
    int64_t until = NowMs() + timeoutMs;
    for (;;) {
        // Asked before the socket is touched: one recv can bring several frames, and those left in
        // reader_ would otherwise wait for new bytes.
        switch (reader_.next(out, why)) {
        case FrameReader::Result::Ready:
            return Got::Message;
        case FrameReader::Result::Bad:
            return Got::Bad;
        case FrameReader::Result::NeedMore:
            break;
        }
        int64_t left = until - NowMs();
        pollfd p{fd_, POLLIN, 0};
        int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Got::Nothing;
        uint8_t buf[1024];
        ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            *why = n == 0 ? "the peer closed the connection"
                          : std::string("recv: ") + std::strerror(errno);
            return Got::Closed;
        }
        reader_.feed(buf, static_cast<size_t>(n));
    }
}

} // namespace pclink
