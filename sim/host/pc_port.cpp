// The PC link's socket: a local Unix socket the PC tool connects to, one PC at a time.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "models/pc_link.h"
#include "pclink/connection.h"

namespace sim {

namespace {

class UnixPcPort final : public PcPort {
  public:
    UnixPcPort(int fd, std::string path) : listen_(fd), path_(std::move(path)) {}
    ~UnixPcPort() override {
        pc_.reset();
        close(listen_);
        unlink(path_.c_str());
    }
    UnixPcPort(const UnixPcPort &) = delete;
    UnixPcPort &operator=(const UnixPcPort &) = delete;

    bool acceptPc() override {
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        // Only a tool of this user may act as the PC.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
            close(fd);
            return false;
        }
        if (pc_) {
            pclink::Connection extra(fd, pclink::From::Pc);
            pclink::Message m;
            m.type = pclink::Type::Error;
            m.text = "another PC is connected to this device";
            std::string why;
            (void)extra.send(m, &why);
            return false;
        }
        pc_ = std::make_unique<pclink::Connection>(fd, pclink::From::Pc);
        return true;
    }
    [[nodiscard]] bool pcConnected() const override { return pc_ != nullptr; }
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
        return pc_->send(m, why);
    }
    void dropPc() override { pc_.reset(); }

  private:
    int listen_;
    std::string path_;
    std::unique_ptr<pclink::Connection> pc_;
};

// A stale socket of an earlier run may be replaced; a socket something still listens on
// (another dgsim) and any other file are left alone.
bool ClearStaleSocket(const std::string &path, std::string *why) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return true;
    if (!S_ISSOCK(st.st_mode)) {
        *why = "" + path + " exists and is not a socket";
        return false;
    }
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

std::unique_ptr<PcPort> OpenPcPort(const std::string &path, std::string *why) {
    if (!pclink::UnixPathFits(path)) {
        *why = "the socket path must be 1.." + std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) +
               " characters";
        return nullptr;
    }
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
