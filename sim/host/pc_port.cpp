// The PC link's socket: a local socket the PC tool connects to, one PC at a time, through the
// host's sockets.
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/host.h"
#include "models/pc_link.h"
#include "pclink/protocol.h"

namespace sim {

namespace {

constexpr auto kReplyLimit = std::chrono::seconds(5); // a PC takes each reply within this
constexpr size_t kQueueLimit = 64 * 1024;             // replies the device keeps for a slow PC
constexpr int kSendBuffer = 8192; // the socket's own buffer: a PC that stops reading shows soon

HostSockets &Sockets() {
    return CurrentHost().sockets();
}

// Writes what the socket takes now; the errno when the PC is gone, else 0.
int WriteSome(int fd, std::vector<uint8_t> *queue) {
    while (!queue->empty()) {
        FileResult n = Sockets().send(fd, queue->data(), queue->size(), false);
        if (!n.ok() && (n.error == EAGAIN || n.error == EWOULDBLOCK)) return 0;
        if (!n.ok()) return n.error;
        queue->erase(queue->begin(), queue->begin() + n.value);
    }
    return 0;
}

// A PC turned away: told why, closed.
void Refuse(int fd) {
    pclink::Message m;
    m.type = pclink::Type::Error;
    m.text = "another PC is connected to this device";
    std::vector<uint8_t> bytes = pclink::Encode(m);
    (void)WriteSome(fd, &bytes);
    Sockets().close(fd);
}

// The connected PC: its socket and the messages it sends, checked as they come.
struct Pc {
    explicit Pc(int handle) : fd(handle) {}
    ~Pc() { Sockets().close(fd); }
    Pc(const Pc &) = delete;
    Pc &operator=(const Pc &) = delete;
    int fd;
    pclink::FrameReader reader{pclink::From::Pc};
};

class PcSocketPort final : public PcPort {
  public:
    PcSocketPort(int fd, std::string path) : listen_(fd), path_(std::move(path)) {}
    ~PcSocketPort() override {
        dropPc();
        Sockets().close(listen_);
        CurrentHost().files().remove(path_);
    }
    PcSocketPort(const PcSocketPort &) = delete;
    PcSocketPort &operator=(const PcSocketPort &) = delete;

    bool acceptPc() override {
        HostSockets &sockets = Sockets();
        bool taken = false;
        for (;;) {
            FileResult a = sockets.accept(listen_, true);
            if (!a.ok()) return taken;
            int fd = static_cast<int>(a.value);
            // Only a tool of this user may act as the PC.
            if (!sockets.peerIsThisUser(fd)) {
                sockets.close(fd);
                continue;
            }
            if (pc_) {
                Refuse(fd);
                continue;
            }
            sockets.setSendBuffer(fd, kSendBuffer);
            pc_ = std::make_unique<Pc>(fd);
            taken = true;
        }
    }
    [[nodiscard]] bool pcConnected() const override { return pc_ != nullptr; }
    bool peerGone(bool withPending) override {
        if (!pc_) return false;
        HostSockets &sockets = Sockets();
        FileResult p = sockets.poll(pc_->fd, kSocketReadable | kSocketPeerClosed, 0);
        if (p.value <= 0) return false;
        unsigned ev = static_cast<unsigned>(p.value);
        if (!(ev & (kSocketHungUp | kSocketPeerClosed | kSocketBroken))) return false;
        if (withPending || ev & (kSocketHungUp | kSocketBroken)) return true;
        char c;
        return sockets.receive(pc_->fd, &c, 1, false, true).value == 0;
    }
    Got receive(pclink::Message *out, std::string *why) override {
        if (!pc_) return Got::Closed;
        HostSockets &sockets = Sockets();
        for (;;) {
            switch (pc_->reader.next(out, why)) {
            case pclink::FrameReader::Result::Ready:
                return Got::Message;
            case pclink::FrameReader::Result::Bad:
                return Got::Bad;
            case pclink::FrameReader::Result::NeedMore:
                break;
            }
            if (sockets.poll(pc_->fd, kSocketReadable, 0).value <= 0) return Got::Nothing;
            uint8_t buf[1024];
            FileResult n = sockets.receive(pc_->fd, buf, sizeof buf, false, false);
            if (!n.ok() && n.error == EAGAIN) continue;
            if (n.value <= 0) {
                *why = n.ok() ? "the peer closed the connection"
                              : std::string("recv: ") + std::strerror(n.error);
                return Got::Closed;
            }
            pc_->reader.feed(buf, static_cast<size_t>(n.value));
        }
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
        if (int e = WriteSome(pc_->fd, &queue_); e != 0) {
            *why = std::string("send: ") + std::strerror(e);
            return false;
        }
        return true;
    }
    std::string pump() override {
        if (!pc_ || queue_.empty()) return {};
        if (int e = WriteSome(pc_->fd, &queue_); e != 0)
            return std::string("send: ") + std::strerror(e);
        if (queue_.empty() || std::chrono::steady_clock::now() - queuedAt_ < kReplyLimit) return {};
        return "the PC has not read its replies for " + std::to_string(kReplyLimit.count()) + " s";
    }
    void dropPc() override {
        if (pc_) (void)WriteSome(pc_->fd, &queue_); // a last error message, if it fits
        queue_.clear();
        pc_.reset();
    }

  private:
    int listen_;
    std::string path_;
    std::unique_ptr<Pc> pc_;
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
    HostFiles &files = CurrentHost().files();
    FileInfo info;
    if (!files.pathInfo(path, &info, false).ok()) return true;
    if (FileResult c = Sockets().connect(path); c.ok()) {
        Sockets().close(static_cast<int>(c.value));
        *why = "another device listens on " + path;
        return false;
    }
    files.remove(path);
    return true;
}

} // namespace

std::string CheckPcPortPath(const std::string &path) {
    size_t longest = Sockets().maxPathLength();
    if (path.empty() || path.size() > longest)
        return "the socket path must be 1.." + std::to_string(longest) + " characters";
    FileInfo info;
    if (CurrentHost().files().pathInfo(path, &info, false).ok() && info.kind != FileKind::Socket)
        return path + " exists and is not a socket";
    return {};
}

std::unique_ptr<PcPort> OpenPcPort(const std::string &path, std::string *why) {
    if (std::string e = Sockets().unavailable(); !e.empty()) {
        *why = e;
        return nullptr;
    }
    if (!ClearStaleSocket(path, why)) return nullptr;
    FileResult l = Sockets().listen(path, true);
    if (!l.ok()) {
        *why = "cannot listen on " + path + ": " + std::strerror(l.error);
        return nullptr;
    }
    return std::make_unique<PcSocketPort>(static_cast<int>(l.value), path);
}

} // namespace sim
