// The PC link's socket: a local Unix socket the PC tool connects to, one PC at a time.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "models/pc_link.h"
#include "pclink/connection.h"

namespace sim {

namespace {

constexpr auto kReplyLimit = std::chrono::seconds(5); // a PC takes each reply within this
constexpr size_t kQueueLimit = 64 * 1024;             // replies the device keeps for a slow PC
constexpr int kSendBuffer = 8192; // the socket's own buffer: a PC that stops reading shows soon

// Writes what the socket takes now; false when the PC is gone.
bool WriteSome(int fd, std::vector<uint8_t> *queue) {
    while (!queue->empty()) {
        ssize_t n = ::send(fd, queue->data(), queue->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        queue->erase(queue->begin(), queue->begin() + n);
    }
    return true;
}

// A PC turned away: told why, closed.
void Refuse(int fd) {
    pclink::Message m;
    m.type = pclink::Type::Error;
    m.text = "another PC is connected to this device";
    std::vector<uint8_t> bytes = pclink::Encode(m);
    (void)WriteSome(fd, &bytes);
    close(fd);
}

class UnixPcPort final : public PcPort {
  public:
    UnixPcPort(int fd, std::string path) : listen_(fd), path_(std::move(path)) {}
    ~UnixPcPort() override {
        dropPc();
        close(listen_);
        unlink(path_.c_str());
    }
    UnixPcPort(const UnixPcPort &) = delete;
    UnixPcPort &operator=(const UnixPcPort &) = delete;

    bool acceptPc() override {
        bool taken = false;
        for (;;) {
            int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return taken;
            // Only a tool of this user may act as the PC.
            ucred cred{};
            socklen_t len = sizeof cred;
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
                cred.uid != geteuid()) {
                close(fd);
                continue;
            }
            if (pc_) {
                Refuse(fd);
                continue;
            }
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
            pc_ = std::make_unique<pclink::Connection>(fd, pclink::From::Pc);
            taken = true;
        }
    }
    [[nodiscard]] bool pcConnected() const override { return pc_ != nullptr; }
    bool peerGone(bool withPending) override {
        if (!pc_) return false;
        pollfd p{pc_->fd(), POLLIN | POLLRDHUP, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        if (!(p.revents & (POLLHUP | POLLRDHUP | POLLERR))) return false;
        if (withPending || p.revents & (POLLHUP | POLLERR)) return true;
        char c;
        return recv(pc_->fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    Got receive(pclink::Message *out, std::string *why) override {
        if (!pc_) return Got::Closed;
        switch (pc_->receive(out, 0, why)) {
        case pclink::Connection::Got::Message:
            return Got::Message;
        case pclink::Connection::Got::Nothing:
            return Got::Nothing;
        case pclink::Connection::Got::Closed:
            return Got::Closed;
        case pclink::Connection::Got::Bad:
            return Got::Bad;
        }
        return Got::Bad;
    }
    bool send(const pclink::Message &m, std::string *why) override {
        if (!pc_) {
            *why = "no PC is connected";
            return false;
        }
        std::vector<uint8_t> bytes = pclink::Encode(m);
        if (queue_.size() + bytes.size() > kQueueLimit) {
            *why = "the PC does not take its replies (" + std::to_string(kQueueLimit / 1024) +
                   " KiB waiting)";
            return false;
        }
        if (queue_.empty()) queuedAt_ = std::chrono::steady_clock::now();
        queue_.insert(queue_.end(), bytes.begin(), bytes.end());
        if (WriteSome(pc_->fd(), &queue_)) return true;
        *why = std::string("send: ") + std::strerror(errno);
        return false;
    }
    std::string pump() override {
        if (!pc_ || queue_.empty()) return {};
        if (!WriteSome(pc_->fd(), &queue_)) return std::string("send: ") + std::strerror(errno);
        if (queue_.empty() || std::chrono::steady_clock::now() - queuedAt_ < kReplyLimit) return {};
        return "the PC has not read its replies for " + std::to_string(kReplyLimit.count()) + " s";
    }
    void dropPc() override {
        if (pc_) (void)WriteSome(pc_->fd(), &queue_); // a last error message, if it fits
        queue_.clear();
        pc_.reset();
    }

  private:
    int listen_;
    std::string path_;
    std::unique_ptr<pclink::Connection> pc_;
    std::vector<uint8_t> queue_; // replies the PC has not taken yet
    std::chrono::steady_clock::time_point queuedAt_;
};

// A stale socket of an earlier run may be replaced; a socket something still listens on
// (another dgsim) and any other file are left alone.
bool ClearStaleSocket(const std::string &path, std::string *why) {
    if (std::string e = CheckPcPortPath(path); !e.empty()) {
        *why = e;
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return true;
    std::string ignored;
    int fd = pclink::ConnectUnix(path, &ignored);
    if (fd >= 0) {
        close(fd);
        *why = "another device listens on " + path;
        return false;
    }
    unlink(path.c_str());
    return true;
}

} // namespace

std::string CheckPcPortPath(const std::string &path) {
    if (!pclink::UnixPathFits(path))
        return "the socket path must be 1.." + std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) +
               " characters";
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode))
        return path + " exists and is not a socket";
    return {};
}

std::unique_ptr<PcPort> OpenPcPort(const std::string &path, std::string *why) {
    if (!ClearStaleSocket(path, why)) return nullptr;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    mode_t old = umask(0177); // only this user may connect
    int rc = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    umask(old);
    if (rc != 0 || listen(fd, 4) != 0) {
        *why = "cannot listen on " + path + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<UnixPcPort>(fd, path);
}

} // namespace sim
