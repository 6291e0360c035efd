// Framed messages over Unix-domain stream sockets.
#include "host/frame_socket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/host.h"

namespace sim {

namespace {

using WallClock = std::chrono::steady_clock;

// Looked up at each use instead of being kept in the objects, so a socket is closed through the
// host that is current at that moment.
HostSockets &Sockets() {
    return CurrentHost().sockets();
}

// Empty when the path fits a socket, else what is wrong.
std::string CheckPath(const std::string &path) {
    if (path.empty() || path.size() > Sockets().maxPathLength())
        return "socket path '" + path + "' is empty or longer than " +
               std::to_string(Sockets().maxPathLength()) + " characters";
    return {};
}

// Never negative, because a negative wait means no time limit to poll, as receive uses it.
// Fractions are dropped: with 0.4 ms left the result is already 0.
int RemainingMs(WallClock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - WallClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string Errno(const std::string &what, int error) {
    return what + ": " + std::strerror(error);
}

} // namespace

FrameSocket::~FrameSocket() {
    close();
}

// May be called repeatedly: fd_ at -1 marks the socket as closed, so the destructor does nothing
// more after receive has closed it. Bytes already buffered stay, and receive still hands out whole
// frames from them.
void FrameSocket::close() {
    if (fd_ >= 0) Sockets().close(fd_);
    fd_ = -1;
}

// Tries at least once, even with a timeout of 0, and then every 20 ms until the deadline, so the
// peer may start listening after this call. On failure the error text is that of the last attempt.
std::unique_ptr<FrameSocket> FrameSocket::Connect(const std::string &path, int timeoutMs,
                                                  std::string *error) {
    if (std::string e = Sockets().unavailable(); !e.empty()) {
        *error = e;
        return nullptr;
    }
    if (std::string e = CheckPath(path); !e.empty()) {
        *error = e;
        return nullptr;
    }
    HostSockets &sockets = Sockets();
    auto end = WallClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        FileResult c = sockets.connect(path);
        if (c.ok()) {
            int fd = static_cast<int>(c.value);
            // Only a process of the same user may be the peer.
            if (sockets.peerIsThisUser(fd)) {
                // Earlier attempts may have left their failure text here.
                error->clear();
                return std::make_unique<FrameSocket>(fd);
            }
            sockets.close(fd);
            *error = "the peer at " + path + " belongs to another user";
            return nullptr;
        }
        *error = Errno("cannot connect to " + path, c.error);
        if (RemainingMs(end) == 0) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Sends the type in two bytes, the payload length in four, low byte first, and then the payload.
// Type 1 with three bytes of payload starts 01 00 03 00 00 00. A payload over the limit is refused
// before anything is written.
bool FrameSocket::send(uint16_t type, const void *data, size_t n) {
    if (fd_ < 0 || n > kMaxFramePayload) return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(kFrameHeaderBytes + n);
    PutU16(bytes, type);
    PutU32(bytes, static_cast<uint32_t>(n));
    const auto *p = static_cast<const uint8_t *>(data);
    bytes.insert(bytes.end(), p, p + n);
    // A stream socket may accept only part of the bytes, so the loop goes on from where the last
    // send stopped.
    size_t done = 0;
    while (done < bytes.size()) {
        FileResult w = Sockets().send(fd_, bytes.data() + done, bytes.size() - done, true);
        if (!w.ok()) return false;
        done += static_cast<size_t>(w.value);
    }
    return true;
}

// Cuts the first whole frame off the front of the buffer. False with bad left unset only means
// that more bytes are needed.
bool FrameSocket::takeFrame(Frame *out, bool *bad) {
    size_t at = 0;
    uint16_t type;
    uint32_t len;
    if (!GetU16(buffer_, &at, &type) || !GetU32(buffer_, &at, &len)) return false;
    // Checked as soon as the header is in. Otherwise receive would go on buffering towards
    // whatever length the peer claims.
    if (len > kMaxFramePayload) {
        *bad = true;
        return false;
    }
    // Nothing has been removed yet, so the next call reads the same header again once more bytes
    // have come.
    if (buffer_.size() < kFrameHeaderBytes + len) return false;
    out->type = type;
    out->payload.assign(buffer_.begin() + kFrameHeaderBytes,
                        buffer_.begin() + static_cast<long>(kFrameHeaderBytes + len));
    // Bytes after this frame move to the front, where they begin the next one.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(kFrameHeaderBytes + len));
    return true;
}

Received FrameSocket::receive(Frame *out, int timeoutMs) {
    // A negative timeout waits without limit, and this deadline then goes unused.
    auto end = WallClock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    HostSockets &sockets = Sockets();
    for (;;) {
        bool bad = false;
        // The buffer comes before the socket: one read can bring several frames, and poll would
        // not report those already taken in.
        if (takeFrame(out, &bad)) return Received::Frame;
        if (bad) {
            close();
            return Received::Bad;
        }
        if (fd_ < 0) return Received::Closed;
        // Counted from the one deadline, so a frame arriving in small pieces does not extend the
        // wait.
        int wait = timeoutMs < 0 ? -1 : RemainingMs(end);
        FileResult r = sockets.poll(fd_, kSocketReadable, wait);
        if (r.value == 0) return Received::Timeout;
        uint8_t chunk[8192];
        FileResult n = sockets.receive(fd_, chunk, sizeof chunk, false, false);
        // The socket was reported readable but had nothing to give, so wait again.
        if (!n.ok() && n.error == EAGAIN) continue;
        // Zero bytes means the peer has ended the stream. An error is treated the same way, and an
        // unfinished frame in the buffer is never delivered.
        if (n.value <= 0) {
            close();
            return Received::Closed;
        }
        buffer_.insert(buffer_.end(), chunk, chunk + n.value);
    }
}

FrameListener::~FrameListener() {
    if (fd_ >= 0) Sockets().close(fd_);
    if (!Sockets().listenersMakeFiles()) return;
    // Only the socket this listener made: another unit may listen at the path since.
    HostFiles &files = CurrentHost().files();
    FileInfo info;
    if (files.pathInfo(path_, &info, false).ok() && info.kind == FileKind::Socket &&
        info.device == dev_ && info.inode == ino_)
        files.remove(path_);
}

namespace {

// Whether a process listens on the socket at path (a connection is taken at once).
bool SomeoneListens(const std::string &path) {
    FileResult c = Sockets().connect(path);
    if (c.ok()) Sockets().close(static_cast<int>(c.value));
    return c.ok() || c.error == EAGAIN; // EAGAIN: listening, its queue full
}

} // namespace

// Where a path is only a name (no socket file is made), the sockets refuse a name in use.
std::unique_ptr<FrameListener> FrameListener::ListenByName(const std::string &path,
                                                           std::string *error) {
    if (std::string e = Sockets().unavailable(); !e.empty()) {
        *error = e;
        return nullptr;
    }
    FileResult l = Sockets().listen(path, false);
    if (!l.ok()) {
        *error = Errno("cannot listen at " + path, l.error);
        return nullptr;
    }
    // The device and inode are not recorded here, as the destructor returns before comparing them
    // when no socket file is made.
    return std::unique_ptr<FrameListener>(new FrameListener(static_cast<int>(l.value), path));
}

// Whatever is at the path is examined before anything is removed: a file of another kind or a
// socket that answers makes the call fail, and only a socket where nobody listens is replaced.
std::unique_ptr<FrameListener> FrameListener::Listen(const std::string &path, std::string *error) {
    if (std::string e = CheckPath(path); !e.empty()) {
        *error = e;
        return nullptr;
    }
    HostFiles &files = CurrentHost().files();
    FileInfo info;
    if (files.pathInfo(path, &info, false).ok()) {
        if (info.kind != FileKind::Socket) {
            *error = path + " exists and is not a socket; not replacing it";
            return nullptr;
        }
        if (Sockets().listenersMakeFiles() && SomeoneListens(path)) {
            *error = "another unit listens at " + path + "; not replacing its socket";
            return nullptr;
        }
    }
    if (!Sockets().listenersMakeFiles()) return ListenByName(path, error);
    if (std::string e = Sockets().unavailable(); !e.empty()) {
        *error = e;
        return nullptr;
    }
    // A Unix socket cannot be bound to a path that already exists, so the old file has to go
    // before listen.
    if (info.kind == FileKind::Socket)
        files.remove(path); // left behind by a unit that ended without cleaning up
    FileResult l = Sockets().listen(path, false);
    // Carries the error of whichever step failed, so one branch reports both. The descriptor is
    // closed there only if listen had succeeded.
    FileResult made = l.ok() ? files.pathInfo(path, &info, false) : l;
    if (!made.ok()) {
        *error = Errno("cannot listen at " + path, made.error);
        if (l.ok()) Sockets().close(static_cast<int>(l.value));
        return nullptr;
    }
    auto listener =
        std::unique_ptr<FrameListener>(new FrameListener(static_cast<int>(l.value), path));
    // The file's identity, by which the destructor tells this listener's socket from a later one
    // at the same path.
    listener->dev_ = info.device;
    listener->ino_ = info.inode;
    return listener;
}

// One deadline covers the whole wait, so refused peers do not prolong it. A timeout of 0 takes
// only a peer that is already waiting.
std::unique_ptr<FrameSocket> FrameListener::accept(int timeoutMs, std::string *error) {
    HostSockets &sockets = Sockets();
    auto end = WallClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (sockets.poll(fd_, kSocketReadable, RemainingMs(end)).value == 0) {
            *error = "no peer connected to " + path_ + " in time";
            return nullptr;
        }
        FileResult a = sockets.accept(fd_, false);
        if (!a.ok()) {
            *error = Errno("accept", a.error);
            return nullptr;
        }
        int fd = static_cast<int>(a.value);
        if (sockets.peerIsThisUser(fd)) return std::make_unique<FrameSocket>(fd);
        sockets.close(fd); // another user's process: keep waiting for ours
    }
}

// Low byte first, whatever the host's own byte order: 0x1234 is appended as 34 12.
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
// Reads a number stored low byte first at position at, and moves at past it. When too few bytes
// are left, both at and the value stay as they were.
template <typename T>
bool GetLe(const std::vector<uint8_t> &in, size_t *at, T *v) {
    if (in.size() < *at + sizeof(T)) return false;
    T r = 0;
    // Each byte is widened to T before the shift, since a shift of 32 or more on a plain int would
    // be undefined for the 64-bit case.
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
