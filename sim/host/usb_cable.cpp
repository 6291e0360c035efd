// The unit-to-unit USB cable and its clock synchronisation.
#include "host/usb_cable.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "device.h"

namespace sim {

namespace {

constexpr uint16_t kHello = 1, kTime = 2, kData = 3, kEnum = 4, kBye = 5;
constexpr uint16_t kVersion = 1;
constexpr uint8_t kRoleHost = 1, kRoleDevice = 2;

std::vector<uint8_t> Stamp(uint64_t us) {
    std::vector<uint8_t> p;
    PutU64(p, us);
    return p;
}

std::vector<uint8_t> Hello(bool host) {
    std::vector<uint8_t> p;
    PutU16(p, kVersion);
    p.push_back(host ? kRoleHost : kRoleDevice);
    if (!host) {
        UsbDevInfo i = UnitDevInfo();
        PutU16(p, i.vendor);
        PutU16(p, i.product);
        PutU32(p, i.interface);
        PutU16(p, i.inReportLen);
        PutU16(p, i.outReportLen);
    }
    return p;
}

std::string Seconds(long long ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(ms) / 1000);
    return buf;
}

// The peer's HELLO: the other role, and the device's information when the peer is one.
std::string ReadHello(FrameSocket &s, bool host, int timeoutMs, UsbDevInfo *info) {
    Frame f;
    Received r = s.receive(&f, timeoutMs);
    if (r == Received::Timeout)
        return "the peer did not say hello within " + Seconds(timeoutMs) + " s";
    if (r != Received::Frame || f.type != kHello) return "the peer did not say hello";
    size_t at = 0;
    uint16_t version = 0;
    if (!GetU16(f.payload, &at, &version) || version != kVersion)
        return "the peer speaks another version of the cable";
    if (f.payload.size() < 3) return "the peer's hello is cut short";
    uint8_t role = f.payload[at++];
    if (role != (host ? kRoleDevice : kRoleHost))
        return host ? "the peer is not plugged in by its device port (usb.cable=device:PATH)"
                    : "the peer is not plugged in by its host port (usb.cable=host:PATH)";
    if (!host) return f.payload.size() == 3 ? "" : "the host's hello is too long";
    bool ok = GetU16(f.payload, &at, &info->vendor) && GetU16(f.payload, &at, &info->product) &&
              GetU32(f.payload, &at, &info->interface) &&
              GetU16(f.payload, &at, &info->inReportLen) &&
              GetU16(f.payload, &at, &info->outReportLen) && at == f.payload.size();
    return ok ? "" : "the device's hello is malformed";
}

// Hellos exchanged on a fresh connection. Empty, or why the peer is not one.
std::string Greet(FrameSocket &s, bool host, int timeoutMs, UsbDevInfo *peer) {
    if (!s.send(kHello, Hello(host))) return "the peer went away at once";
    return ReadHello(s, host, timeoutMs, peer);
}

int MsLeft(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The host unit takes the first connection that says hello in time; one that does not (a
// probe, a stray tool) is closed and the wait goes on, so it cannot take the peer's place.
std::unique_ptr<FrameSocket> AcceptUnit(const std::string &path, UsbDevInfo *peer,
                                        std::string *error) {
    auto listener = FrameListener::Listen(path, error);
    if (!listener) return nullptr;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCableJoinTimeoutMs);
    for (;;) {
        std::unique_ptr<FrameSocket> s = listener->accept(MsLeft(end), error);
        if (!s) return nullptr;
        std::string e = Greet(*s, true, std::min(kCableHelloLimitMs, MsLeft(end)), peer);
        if (e.empty()) return s; // the listener's file goes with it: nobody else may come
        std::fprintf(stderr, "dgsim: usb cable: a connection was closed: %s\n", e.c_str());
        *error = e;
    }
}

} // namespace

std::unique_ptr<UsbCable> UsbCable::Join(Device &d, std::string *error) {
    error->clear();
    d.usb.cableStarted = true;
    if (d.usb.cable == "none") return nullptr;
    CableJoin joined = Connect(d.usb.cable, error);
    return Plug(d, std::move(joined));
}

CableJoin UsbCable::Connect(const std::string &spec, std::string *error) {
    error->clear();
    CableJoin j;
    j.host = spec.rfind("host:", 0) == 0;
    std::string path = spec.substr(j.host ? 5 : 7);
    if (j.host) {
        j.socket = AcceptUnit(path, &j.peer, error);
    } else {
        // The host may be busy closing strays first: its hello may take the whole join time.
        j.socket = FrameSocket::Connect(path, kCableJoinTimeoutMs, error);
        if (j.socket)
            if (std::string e = Greet(*j.socket, false, kCableJoinTimeoutMs, &j.peer); !e.empty()) {
                *error = e;
                j.socket.reset();
            }
    }
    if (j.socket) error->clear();
    return j;
}

std::unique_ptr<UsbCable> UsbCable::Plug(Device &d, CableJoin joined) {
    if (!joined.socket) return nullptr;
    std::unique_ptr<UsbCable> cable(new UsbCable(d, joined.host, std::move(joined.socket)));
    cable->plug(joined.peer);
    return cable;
}

UsbCable::UsbCable(Device &d, bool host, std::unique_ptr<FrameSocket> socket)
    : d_(d), host_(host), socket_(std::move(socket)) {}

UsbCable::~UsbCable() {
    if (d_.scheduler.timeGate == this) d_.scheduler.timeGate = nullptr;
    if (!peerGone_) (void)socket_->send(kBye, Stamp(d_.clock.uptimeUs()));
    unplug();
}

void UsbCable::plug(const UsbDevInfo &peerInfo) {
    if (host_)
        d_.usb.host.plugUnit(peerInfo, this);
    else
        d_.usb.device.plugCable(this);
    d_.usb.cablePeer = "connected";
    d_.scheduler.timeGate = this;
}

void UsbCable::unplug() {
    if (unplugged_) return;
    unplugged_ = true;
    if (host_)
        d_.usb.host.unplugUnit();
    else
        d_.usb.device.unplugHost(); // posts the disconnect event
    d_.usb.cablePeer = "gone";
}

void UsbCable::gone(const std::string &why) {
    if (!why.empty()) std::fprintf(stderr, "dgsim: usb cable: %s\n", why.c_str());
    peerGone_ = true;
    socket_->close();
    unplug();
}

uint64_t UsbCable::admit(uint64_t nowUs, uint64_t stepUs) {
    applyDue(nowUs);
    for (;;) {
        if (peerGone_) return stepUs;
        uint64_t bound = peerPromiseUs_ + kCableLatencyUs - 1; // the clock may reach this
        if (nowUs + stepUs <= bound) return stepUs;
        if (nowUs < bound) return bound - nowUs;
        promise(nowUs);
        waitForPeer();
    }
}

void UsbCable::applyDue(uint64_t nowUs) {
    while (!pending_.empty() && pending_.front().atUs <= nowUs) {
        Due what = pending_.front().what;
        pending_.erase(pending_.begin());
        if (what == Due::Enumerate)
            d_.usb.device.enumerate();
        else
            unplug();
    }
}

void UsbCable::promise(uint64_t nowUs) {
    if (nowUs <= promisedUs_) return; // the peer knows already
    // A peer that has hung up is found out by reading: its last frames come first.
    (void)socket_->send(kTime, Stamp(nowUs));
    promisedUs_ = nowUs;
}

// Reads the peer's frames until its promise moves on. The program thread waits here in
// wall time: the window still gets control back, and this is not a hang.
void UsbCable::waitForPeer() {
    uint64_t before = peerPromiseUs_;
    auto waitingSince = std::chrono::steady_clock::now(), quietSince = waitingSince;
    while (!peerGone_ && peerPromiseUs_ == before) {
        Frame f;
        auto now = std::chrono::steady_clock::now();
        // Frames that never move the peer's clock on hold this unit as surely as silence.
        if (now - waitingSince >= stallLimit_)
            return gone("the peer's clock has not moved for " +
                        Seconds(static_cast<long long>(stallLimit_.count())) +
                        " s of wall time (--hang-limit)");
        Received r = socket_->receive(&f, handBack_ ? 0 : 20);
        switch (r) {
        case Received::Frame:
            if (std::string e = handle(f); !e.empty()) return gone(e);
            quietSince = std::chrono::steady_clock::now();
            break;
        case Received::Timeout:
            if (std::chrono::steady_clock::now() - quietSince >= kSilenceLimit)
                return gone("the peer stopped answering");
            break;
        case Received::Closed:
            return gone("");
        case Received::Bad:
            return gone("the peer sent an oversized frame");
        }
        d_.scheduler.noteWaiting("(usb cable)"); // waiting, not hung
        if (handBack_ && r == Received::Timeout)
            d_.scheduler.yieldNow();
        else
            d_.scheduler.yieldIfPreempted();
    }
}

std::string UsbCable::handle(const Frame &f) {
    const std::string broke = "the peer broke the cable protocol";
    size_t at = 0;
    uint64_t t = 0;
    if (!GetU64(f.payload, &at, &t)) return broke;
    if (t < peerPromiseUs_)
        return "the peer's clock went backwards (from " + std::to_string(peerPromiseUs_) + " to " +
               std::to_string(t) + " us)";
    if (t > kCableMaxStampUs)
        return "the peer's clock is out of range (" + std::to_string(t) + " us)";
    peerPromiseUs_ = t; // every frame is stamped with the sender's clock
    switch (f.type) {
    case kTime:
        return at == f.payload.size() ? "" : broke;
    case kData: {
        size_t n = f.payload.size() - at;
        if (n > kUsbMaxTransfer) return broke;
        UsbTransfer tr{t + kCableLatencyUs,
                       {f.payload.begin() + static_cast<long>(at), f.payload.end()}};
        if (host_)
            d_.usb.host.deliver(std::move(tr));
        else
            d_.usb.device.deliver(std::move(tr));
        return {};
    }
    case kEnum:
        if (host_ || at != f.payload.size()) return broke;
        pending_.push_back({t + kCableLatencyUs, Due::Enumerate});
        return {};
    case kBye:
        pending_.push_back({t + kCableLatencyUs, Due::Unplug});
        peerGone_ = true; // nothing more comes; the cable is pulled at its time
        socket_->close();
        return {};
    default:
        return broke;
    }
}

bool UsbCable::carry(const std::vector<uint8_t> &bytes) {
    // Until the cable is pulled (at its virtual time) a send succeeds, whether the peer is
    // still there to read it or not: the result must not depend on how the host machine
    // scheduled the two processes.
    if (unplugged_) return false;
    uint64_t now = d_.clock.uptimeUs();
    std::vector<uint8_t> p = Stamp(now);
    p.insert(p.end(), bytes.begin(), bytes.end());
    if (!peerGone_) (void)socket_->send(kData, p);
    if (now > promisedUs_) promisedUs_ = now;
    return true;
}

void UsbCable::portOpened() {
    if (enumerateSent_ || peerGone_) return;
    enumerateSent_ = true;
    uint64_t now = d_.clock.uptimeUs();
    (void)socket_->send(kEnum, Stamp(now));
    if (now > promisedUs_) promisedUs_ = now;
}

} // namespace sim
