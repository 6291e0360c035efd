// Local Unix-domain stream sockets behind the host's sockets.
#include "host/native/unix_sockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim {

namespace {

// Wraps the socket calls so that each result carries either a value of zero or more, or -1 with
// the errno of the failed call. Failed reads errno, so it must run before another system call can
// change it; that is why the error paths build their result first and close the socket afterwards.
// The calls that move data or wait start again after a signal, so callers do not meet EINTR from
// them. Handles are plain descriptors that the caller must close.
FileResult Failed() {
    return {-1, errno};
}

FileResult Of(int64_t rc) {
    return rc < 0 ? Failed() : FileResult{rc, 0};
}

// The path must leave room for a terminating zero, which the memset has already put there. With a
// sun_path of 108 bytes, 107 characters fit. An empty path is refused too, and both cases reach
// the caller as ENAMETOOLONG.
bool Address(const std::string &path, sockaddr_un *addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size());
    return true;
}

int NewSocket(bool nonBlocking) {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

} // namespace

// One less than the array, to agree with the limit in Address.
size_t UnixSockets::maxPathLength() {
    return sizeof(sockaddr_un{}.sun_path) - 1;
}

FileResult UnixSockets::listen(const std::string &path, bool nonBlocking) {
    sockaddr_un addr;
    if (!Address(path, &addr)) return {-1, ENAMETOOLONG};
    int fd = NewSocket(nonBlocking);
    if (fd < 0) return Failed();
    // The mask leaves the new socket file with mode 0600. It applies to the whole process, so it
    // is put back right after bind.
    mode_t old = ::umask(0177); // only this user may connect
    int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        FileResult r = Failed();
        ::close(fd);
        return r;
    }
    return {fd, 0};
}

FileResult UnixSockets::connect(const std::string &path) {
    sockaddr_un addr;
    if (!Address(path, &addr)) return {-1, ENAMETOOLONG};
    int fd = NewSocket(false);
    if (fd < 0) return Failed();
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        FileResult r = Failed();
        ::close(fd);
        return r;
    }
    return {fd, 0};
}

// nonBlocking applies to the accepted socket; whether this call itself waits depends on how the
// listener was made.
FileResult UnixSockets::accept(int listener, bool nonBlocking) {
    for (;;) {
        int fd =
            ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
        if (fd < 0 && errno == EINTR) continue;
        return Of(fd);
    }
}

// The kernel supplies the peer's user, so the peer cannot simply claim one. If the query fails the
// answer is false.
bool UnixSockets::peerIsThisUser(int handle) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(handle, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == ::geteuid();
}

FileResult UnixSockets::send(int handle, const void *buf, size_t n, bool wait) {
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE result instead of a SIGPIPE that would
        // end the process. Fewer than n bytes may be taken, so the caller must send the rest.
        ssize_t w = ::send(handle, buf, n, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (w < 0 && errno == EINTR) continue;
        // A caller that loops until its data is gone would never finish on a result of 0.
        if (w == 0 && n > 0) return {-1, EPIPE};
        return Of(w);
    }
}

// A value of 0 with n above 0 means the peer has closed its end; nothing to read without waiting
// is an EAGAIN error instead. With peek the bytes stay for the next receive.
FileResult UnixSockets::receive(int handle, void *buf, size_t n, bool wait, bool peek) {
    for (;;) {
        ssize_t r = ::recv(handle, buf, n, (wait ? 0 : MSG_DONTWAIT) | (peek ? MSG_PEEK : 0));
        if (r < 0 && errno == EINTR) continue;
        return Of(r);
    }
}

FileResult UnixSockets::poll(int handle, unsigned want, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so signals cannot stretch the wait: interrupted after 30 ms of
    // 100, the next round waits about 70. A negative timeout waits without limit and 0 does not
    // wait.
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    short events = static_cast<short>(((want & kSocketReadable) ? POLLIN : 0) |
                                      ((want & kSocketWritable) ? POLLOUT : 0) |
                                      ((want & kSocketPeerClosed) ? POLLRDHUP : 0));
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd p{handle, events, 0};
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Of(r);
        // Hang-up and error bits are reported even when want did not ask for them. A result of 0
        // therefore means only that the time ran out.
        unsigned got = ((p.revents & POLLIN) ? kSocketReadable : 0u) |
                       ((p.revents & POLLOUT) ? kSocketWritable : 0u) |
                       ((p.revents & POLLRDHUP) ? kSocketPeerClosed : 0u) |
                       ((p.revents & POLLHUP) ? kSocketHungUp : 0u) |
                       ((p.revents & (POLLERR | POLLNVAL)) ? kSocketBroken : 0u);
        return {static_cast<int64_t>(got), 0};
    }
}

FileResult UnixSockets::setSendBuffer(int handle, int bytes) {
    return Of(::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes));
}

// Not repeated after EINTR: on Linux the descriptor is already released then, and its number may
// belong to another file.
FileResult UnixSockets::close(int handle) {
    return Of(::close(handle));
}

} // namespace sim
