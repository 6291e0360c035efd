// The unit-to-unit USB cable: two dgsim processes joined by a Unix socket, one plugged in by
// its host port (usb.cable=host:PATH, it listens at PATH) and one by its device port
// (usb.cable=device:PATH, it connects), started in either order.
//
// Both keep deterministic virtual time by conservative synchronisation: each unit tells the
// other how far its clock has come (a promise: it will send nothing stamped earlier), and
// its own clock never passes the peer's promise plus the cable latency. A transfer sent at
// virtual time t arrives at t + latency, so it is always in hand before the receiving clock
// reaches it, and the same two scripts give the same screens on every run.
//
// Frames (see host/frame_socket.h), payload fields little-endian:
//   1 HELLO  version u16, role u8 (1 host, 2 device), then for the device its 12-byte
//            device information (vendor, product u16; interface u32; report lengths u16)
//   2 TIME   u64 uptime in us: the sender's clock has reached it
//   3 DATA   u64 send uptime, then the bytes (at most 4096)
//   4 ENUM   u64 send uptime: the host unit opened its host port and enumerates the device
//   5 BYE    u64 send uptime: the unit leaves; the cable counts as pulled at that time
// Anything else, a frame out of order in time or over its bounds ends the cable. A peer that
// closes, breaks, says nothing for kSilenceLimit or whose clock stands still for the stall
// limit while this unit waits counts as gone: the device unit gets the disconnect event
// (type 0x100, dwData 36), the host unit loses the attached device, and neither waits for it
// again. The host unit's socket takes only this user's processes; a connection that does not
// say hello within kCableHelloLimitMs is closed and the host waits on for its unit.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/time_gate.h"
#include "host/frame_socket.h"
#include "models/usb.h"

namespace sim {

class Device;

constexpr uint64_t kCableLatencyUs = 1000;
constexpr int kCableJoinTimeoutMs = 10000;                // waiting for the peer at start
constexpr int kCableHelloLimitMs = 2000;                  // a connection's time to say hello
constexpr std::chrono::milliseconds kSilenceLimit{10000}; // a peer that stopped answering
// A stamp past this could not be given a latency: no clock of a run comes near it.
constexpr uint64_t kCableMaxStampUs = UINT64_MAX / 2;

// A cable's end that found its peer and exchanged hellos, not yet plugged into a device.
struct CableJoin {
    bool host = false;
    std::unique_ptr<FrameSocket> socket; // null: no peer
    UsbDevInfo peer;                     // the device unit's information, for the host unit
};

class UsbCable : public TimeGate, public UsbLink {
  public:
    // Joins the cable that d.usb.cable names (host:PATH or device:PATH), waiting up to
    // kCableJoinTimeoutMs for the peer. Null with an empty *error when no cable is set; null
    // with *error when the peer did not come or spoke wrongly (the cable stays unplugged).
    static std::unique_ptr<UsbCable> Join(Device &d, std::string *error);
    // Join in two steps, for a caller that waits for the peer on another thread: Connect
    // touches no device (spec: host:PATH or device:PATH), Plug puts the end into one (null
    // when Connect found no peer).
    static CableJoin Connect(const std::string &spec, std::string *error);
    static std::unique_ptr<UsbCable> Plug(Device &d, CableJoin joined);
    ~UsbCable() override; // says BYE and unplugs
    UsbCable(const UsbCable &) = delete;
    UsbCable &operator=(const UsbCable &) = delete;

    uint64_t admit(uint64_t nowUs, uint64_t stepUs) override;
    bool carry(const std::vector<uint8_t> &bytes) override;
    void portOpened() override;
    // The wall time the peer's clock may stand still while this unit waits for it (frames
    // that do not move it included); then the cable is pulled with a message.
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    // For a controller that carries the peer's bytes itself between its slices (a web
    // page's worker): nothing from the peer can come while the program waits, so the wait
    // hands control back at once instead of waiting out its step.
    void handBackWhileWaiting() { handBack_ = true; }

  private:
    enum class Due { Enumerate, Unplug };
    struct Pending {
        uint64_t atUs;
        Due what;
    };

    UsbCable(Device &d, bool host, std::unique_ptr<FrameSocket> socket);
    void plug(const UsbDevInfo &peerInfo);
    void applyDue(uint64_t nowUs);
    void promise(uint64_t nowUs);
    void waitForPeer();
    std::string handle(const Frame &f); // empty, or how the peer broke the protocol
    void gone(const std::string &why);
    void unplug();

    Device &d_;
    bool host_;
    std::unique_ptr<FrameSocket> socket_;
    bool peerGone_ = false;
    bool unplugged_ = false;
    uint64_t peerPromiseUs_ = 0; // the peer's clock has reached this
    uint64_t promisedUs_ = 0;    // what this unit last told the peer
    bool enumerateSent_ = false;
    std::vector<Pending> pending_; // in time order
    std::chrono::milliseconds stallLimit_{10000};
    bool handBack_ = false;
};

} // namespace sim
