// Framed messages over Unix-domain stream sockets.
#include "host/frame_socket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

using WallClock = std::chrono::steady_clock;

bool MakeAddress(const std::string &path, sockaddr_un *addr, std::string *error) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr->sun_path) {
        *error = "socket path '" + path + "' is empty or longer than " +
                 std::to_string(sizeof addr->sun_path - 1) + " characters";
        return false;
    }
    std::memcpy(addr->sun_path, path.c_str(), path.size());
    return true;
}

// Only a process of the same user may be the peer.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == getuid();
}

int RemainingMs(WallClock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - WallClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string Errno(const std::string &what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

FrameSocket::~FrameSocket() {
    close();
}

void FrameSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::unique_ptr<FrameSocket> FrameSocket::Connect(const std::string &path, int timeoutMs,
                                                  std::string *error) {
    sockaddr_un addr;
    if (!MakeAddress(path, &addr, error)) return nullptr;
    auto end = WallClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *error = Errno("socket");
            return nullptr;
        }
        if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
            if (SameUser(fd)) {
                error->clear();
                return std::make_unique<FrameSocket>(fd);
            }
            ::close(fd);
            *error = "the peer at " + path + " belongs to another user";
            return nullptr;
        }
        *error = Errno("cannot connect to " + path);
        ::close(fd);
        if (RemainingMs(end) == 0) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool FrameSocket::send(uint16_t type, const void *data, size_t n) {
    if (fd_ < 0 || n > kMaxFramePayload) return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(kFrameHeaderBytes + n);
    PutU16(bytes, type);
    PutU32(bytes, static_cast<uint32_t>(n));
    const auto *p = static_cast<const uint8_t *>(data);
    bytes.insert(bytes.end(), p, p + n);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

bool FrameSocket::takeFrame(Frame *out, bool *bad) {
    size_t at = 0;
    uint16_t type;
    uint32_t len;
    if (!GetU16(buffer_, &at, &type) || !GetU32(buffer_, &at, &len)) return false;
    if (len > kMaxFramePayload) {
        *bad = true;
        return false;
    }
    if (buffer_.size() < kFrameHeaderBytes + len) return false;
    out->type = type;
    out->payload.assign(buffer_.begin() + kFrameHeaderBytes,
                        buffer_.begin() + static_cast<long>(kFrameHeaderBytes + len));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(kFrameHeaderBytes + len));
    return true;
}

Received FrameSocket::receive(Frame *out, int timeoutMs) {
    auto end = WallClock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        bool bad = false;
        if (takeFrame(out, &bad)) return Received::Frame;
        if (bad) {
            close();
            return Received::Bad;
        }
        if (fd_ < 0) return Received::Closed;
        pollfd p{fd_, POLLIN, 0};
        int wait = timeoutMs < 0 ? -1 : RemainingMs(end);
        int r = poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return Received::Timeout;
        uint8_t chunk[8192];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            close();
            return Received::Closed;
        }
        buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
}

FrameListener::~FrameListener() {
    if (fd_ >= 0) ::close(fd_);
    // Only the socket this listener made: another unit may listen at the path since.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev_ &&
        st.st_ino == ino_)
        ::unlink(path_.c_str());
}

namespace {

// Whether a process listens on the socket at path (a connection is taken at once).
bool SomeoneListens(const sockaddr_un &addr) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool live = connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0 ||
                errno == EAGAIN; // listening, its queue full
    ::close(fd);
    return live;
}

} // namespace

std::unique_ptr<FrameListener> FrameListener::Listen(const std::string &path, std::string *error) {
    sockaddr_un addr;
    if (!MakeAddress(path, &addr, error)) return nullptr;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = path + " exists and is not a socket; not replacing it";
            return nullptr;
        }
        if (SomeoneListens(addr)) {
            *error = "another unit listens at " + path + "; not replacing its socket";
            return nullptr;
        }
        ::unlink(path.c_str()); // left behind by a unit that ended without cleaning up
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = Errno("socket");
        return nullptr;
    }
    mode_t old = umask(0177); // only this user may connect
    int bound = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    umask(old);
    if (bound != 0 || listen(fd, 4) != 0 || lstat(path.c_str(), &st) != 0) {
        *error = Errno("cannot listen at " + path);
        ::close(fd);
        return nullptr;
    }
    auto l = std::unique_ptr<FrameListener>(new FrameListener(fd, path));
    l->dev_ = st.st_dev;
    l->ino_ = st.st_ino;
    return l;
}

std::unique_ptr<FrameSocket> FrameListener::accept(int timeoutMs, std::string *error) {
    auto end = WallClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        int r = poll(&p, 1, RemainingMs(end));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            *error = "no peer connected to " + path_ + " in time";
            return nullptr;
        }
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            *error = Errno("accept");
            return nullptr;
        }
        if (SameUser(fd)) return std::make_unique<FrameSocket>(fd);
        ::close(fd); // another user's process: keep waiting for ours
    }
}

void PutU16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU64(std::vector<uint8_t> &out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

namespace {
template <typename T>
bool GetLe(const std::vector<uint8_t> &in, size_t *at, T *v) {
    if (in.size() < *at + sizeof(T)) return false;
    T r = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        r = static_cast<T>(r | static_cast<T>(static_cast<T>(in[*at + i]) << (8 * i)));
    *v = r;
    *at += sizeof(T);
    return true;
}
} // namespace

bool GetU16(const std::vector<uint8_t> &in, size_t *at, uint16_t *v) {
    return GetLe(in, at, v);
}
bool GetU32(const std::vector<uint8_t> &in, size_t *at, uint32_t *v) {
    return GetLe(in, at, v);
}
bool GetU64(const std::vector<uint8_t> &in, size_t *at, uint64_t *v) {
    return GetLe(in, at, v);
}

} // namespace sim
