// USB port models: the device and host ports, what is plugged into them, their drivers
// and their named state.
#include "models/usb.h"

#include <cstring>
#include <memory>
#include <sstream>

#include "core/registry.h"
#include "models/drivers.h"
#include "models/input.h"

namespace sim {

namespace {

// Models a USB device port and a USB host port behind two drivers. A program opens a driver, sets
// a receive callback and sends through control(); a send goes out over the port's link when one is
// set. Incoming transfers wait in the port's inbox until handOver, given the current time, passes
// the due ones to the callback or counts them as dropped. Cable events reach the program through
// the input queue. The named keys act on the same port objects, so they can plug in a device or
// make a call fail.
constexpr uint32_t kEvCable = 0x100;
constexpr uint32_t kCableIn = 45;          // a host has connected to the device port
constexpr uint32_t kCableOut = 36;         // the host has gone
constexpr uint32_t kOpenDeviceMode = 0x40; // the device function attaches to the bus

constexpr uint32_t kRole = 0x104;
constexpr uint32_t kEnable = 4;
constexpr uint32_t kDisable = 5;
constexpr uint32_t kDevInfo = 0x101;
constexpr uint32_t kSend = 0x102;
constexpr uint32_t kSetReceive = 0x103;
constexpr uint32_t kDevInfoBytes = 12;

// The pointer passed as input is the callback itself, not the address of one; null gives a null
// callback.
UsbReceiveFn CallbackOf(const void *in) {
    return reinterpret_cast<UsbReceiveFn>(const_cast<void *>(in));
}

void SetReturned(uint32_t *returned, uint32_t n) {
    if (returned) *returned = n;
}

// Writes 12 bytes, low byte first and one at a time, so the buffer needs no alignment.
// UnitDevInfo() comes out as 09 12 01 00 FF 00 00 00 40 00 40 00.
void WriteDevInfo(const UsbDevInfo &info, void *buffer) {
    auto *b = static_cast<uint8_t *>(buffer);
    auto put16 = [&](int at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0, info.vendor);
    put16(2, info.product);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<uint8_t>(info.interface >> (8 * i));
    put16(8, info.inReportLen);
    put16(10, info.outReportLen);
}

// Hands one port's due transfers to its callback; `open` says whether the port takes data.
void HandOverPort(UsbPortBase &port, bool open, uint64_t nowUs) {
    // Stops at the first transfer that is not yet due, so the inbox must be in order of arrival.
    // With arrivals 50, 100 and 120 and nowUs 100, two are taken and one stays.
    while (!port.inbox.empty() && port.inbox.front().arrivalUs <= nowUs) {
        UsbTransfer t = std::move(port.inbox.front());
        // Taken off before the call, so a callback that adds to the inbox does not disturb the
        // transfer in hand.
        port.inbox.pop_front();
        UsbReceiveFn fn = port.callback;
        if (!fn || !open) {
            ++port.dropped;
            continue;
        }
        ++port.received;
        std::vector<char> buffer(t.bytes.begin(), t.bytes.end());
        // The callback gets a pointer but no length; the added NUL ends text and gives an empty
        // transfer a byte to point at. The buffer is freed after the call, so the callback must
        // copy what it keeps.
        buffer.push_back('\0');
        fn(buffer.data());
    }
}

class UsbDeviceDriver : public Driver {
  public:
    explicit UsbDeviceDriver(UsbPorts &usb) : usb_(usb) {}
    bool openWith(const OpenArgs &a) override {
        if (usb_.device.failOpen) {
            kFaultUsbDeviceOpen.fires();
            return false;
        }
        usb_.device.opened(a.flags);
        return true;
    }
    void close() override { usb_.device.closed(); }
    int16_t control(uint32_t code, const void *in, uint32_t inSize, void *, uint32_t,
                    uint32_t *returned) override {
        UsbDevicePort &port = usb_.device;
        switch (code) {
        case kRole:
            // The hook runs first, so what it changes in the ports shows in this same answer.
            if (usb_.onRoleQuery) usb_.onRoleQuery();
            return usb_.role();
        case kEnable:
            // A null callback is refused here and leaves the port as it was, while kSetReceive
            // with null clears the callback.
            return in ? static_cast<int16_t>(port.enable(CallbackOf(in))) : 0;
        case kDisable:
            port.disable();
            return 1;
        case kSetReceive:
            port.callback = CallbackOf(in);
            return 1;
        case kSend:
            SetReturned(returned, 0);
            if (!in || !port.send(static_cast<const uint8_t *>(in), inSize)) return 0;
            SetReturned(returned, inSize);
            return 1;
        default:
            return 0;
        }
    }

  private:
    UsbPorts &usb_;
};

class UsbHostDriver : public Driver {
  public:
    explicit UsbHostDriver(UsbHostPort &port) : port_(port) {}
    bool openWith(const OpenArgs &) override {
        if (port_.failOpen) {
            kFaultUsbHostOpen.fires();
            return false;
        }
        port_.opened();
        return true;
    }
    void close() override { --port_.openHandles; }
    int16_t control(uint32_t code, const void *in, uint32_t inSize, void *, uint32_t,
                    uint32_t *returned) override {
        switch (code) {
        case kDevInfo:
            // The information goes into the buffer passed as input.
            if (!in || inSize < kDevInfoBytes || !port_.attached()) return 0;
            WriteDevInfo(port_.info(), const_cast<void *>(in));
            return 1;
        case kSetReceive:
            port_.callback = CallbackOf(in);
            return 1;
        case kSend:
            SetReturned(returned, 0);
            if (!in || !port_.send(static_cast<const uint8_t *>(in), inSize)) return 0;
            SetReturned(returned, inSize);
            return 1;
        default:
            return 0;
        }
    }

  private:
    UsbHostPort &port_;
};

bool ParseField(const std::string &text, long long hi, uint32_t *out) {
    long long n;
    if (!ParseInt(text, &n) || n < 0 || n > hi) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

// VID:PID[:INTERFACE:IN:OUT]
bool ParseDevInfo(const std::string &text, UsbDevInfo *info) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    for (std::string p; std::getline(ss, p, ':');)
        parts.push_back(p);
    // Two or five parts, nothing between. "4617:1" gives vendor 0x1209, product 1 and zeros
    // elsewhere; the output report length of 0 then makes UsbHostPort::send refuse data for such a
    // device.
    if (parts.size() != 2 && parts.size() != 5) return false;
    uint32_t v[5] = {0, 0, 0, 0, 0};
    const long long limits[5] = {0xFFFF, 0xFFFF, 0xFFFFFFFFLL, 0xFFFF, 0xFFFF};
    for (size_t i = 0; i < parts.size(); ++i)
        if (!ParseField(parts[i], limits[i], &v[i])) return false;
    *info = {static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), v[2],
             static_cast<uint16_t>(v[3]), static_cast<uint16_t>(v[4])};
    return true;
}

std::string Count(uint64_t n) {
    return std::to_string(n);
}

} // namespace

UsbDevInfo UnitDevInfo() {
    return {0x1209, 0x0001, 0xFF, 64, 64}; // a vendor-specific interface, 64-byte reports
}

void UsbDevicePort::setHostConnected(bool on) {
    // Both flags must already match: a host that is connected but not enumerated still goes on
    // from here and raises the cable-in event.
    if (on == hostConnected_ && on == enumerated_) return;
    hostConnected_ = enumerated_ = on;
    if (!on) enabled_ = false; // the device side starts over with the next host
    input_.push(Input::Simple(kEvCable, on ? kCableIn : kCableOut));
}

void UsbDevicePort::enumerate() {
    if (!hostConnected_ || enumerated_) return;
    enumerated_ = true;
    input_.push(Input::Simple(kEvCable, kCableIn));
}

// A program that opens the driver after the host has enumerated still gets a cable-in event,
// provided flags has bit 0x40 set.
void UsbDevicePort::opened(uint32_t flags) {
    ++openHandles;
    // An enumerating host sees the device function as soon as it appears on the bus.
    if ((flags & kOpenDeviceMode) && enumerated_) input_.push(Input::Simple(kEvCable, kCableIn));
}

void UsbDevicePort::closed() {
    --openHandles;
}

bool UsbDevicePort::enable(UsbReceiveFn fn) {
    callback = fn;
    enabled_ = true;
    return true;
}

void UsbDevicePort::disable() {
    enabled_ = false;
}

bool UsbDevicePort::send(const uint8_t *data, size_t n) {
    if (failSend) kFaultUsbDeviceSend.fires();
    // A transfer of exactly kUsbMaxTransfer bytes passes. link_ is tested here because the next
    // line dereferences it.
    if (failSend || !enabled_ || !enumerated_ || !link_ || n > kUsbMaxTransfer) return false;
    if (!link_->carry(std::vector<uint8_t>(data, data + n))) return false;
    ++sent;
    return true;
}

// Parses into a local, so bad text leaves the current attachment as it was. With no unit plugged
// in, a dongle takes sends because its output report length is 8, and a mouse refuses them because
// its length is 0.
std::string UsbHostPort::setAttachment(const std::string &text) {
    UsbDevInfo info;
    if (text == "none") {
        plugged_ = false;
    } else if (text == "dongle") {
        info = {kUsbDongleVendor, 0x0002, 3, 8, 8};
    } else if (text == "mouse") {
        info = {0x1209, 0x000A, 3, 4, 0}; // a HID mouse: 4-byte reports in, none out
    } else if (!ParseDevInfo(text, &info)) {
        return "expected none, dongle, mouse or VID:PID[:INTERFACE:IN:OUT], got '" + text + "'";
    }
    plugged_ = text != "none";
    pluggedInfo_ = info;
    attachment_ = text;
    return {};
}

// The link is borrowed, so unplugUnit must be called before its owner destroys it. In send the
// unit takes the place of the named attachment, which is kept and counts again after unplugging.
void UsbHostPort::plugUnit(const UsbDevInfo &info, UsbLink *link) {
    unitInfo_ = info;
    unitLink_ = link;
}

void UsbHostPort::unplugUnit() {
    unitLink_ = nullptr;
}

bool UsbHostPort::send(const uint8_t *data, size_t n) {
    if (failSend) kFaultUsbHostSend.fires();
    if (failSend || n > kUsbMaxTransfer) return false;
    // With a unit, its link decides whether the send succeeds. A named device has no link, so its
    // bytes go nowhere and are only counted as sent.
    if (unitLink_) {
        if (!unitLink_->carry(std::vector<uint8_t>(data, data + n))) return false;
    } else if (!plugged_ || pluggedInfo_.outReportLen == 0) {
        return false; // nothing there, or a device with no way in (a mouse)
    }
    ++sent;
    return true;
}

void UsbHostPort::opened() {
    ++openHandles;
    if (unitLink_) unitLink_->portOpened();
}

// A connected host wins: with both ports in use the answer is 1, not 2.
int16_t UsbPorts::role() const {
    if (device.hostConnected()) return 1;
    if (host.attached()) return 2;
    return 0;
}

void UsbPorts::handOver(uint64_t nowUs) {
    // A call made from within a callback returns at once, so callbacks do not nest and transfers
    // keep their order.
    if (inCallback) return;
    inCallback = true;
    HandOverPort(device, device.enabled(), nowUs);
    // The host port is passed as open, so only a missing callback drops its data.
    HandOverPort(host, true, nowUs);
    inCallback = false;
}

void RegisterUsbKeys(Registry &r, DriverTable &drivers, UsbPorts &usb) {
    r.add(
        "usb.host_device", [&usb] { return usb.host.attachmentText(); },
        [&usb](const std::string &v) { return usb.host.setAttachment(v); });
    r.add(
        "usb.host_connected",
        [&usb] { return std::string(usb.device.hostConnected() ? "1" : "0"); },
        [&usb](const std::string &v) -> std::string {
            bool on;
            if (!ParseBool(v, &on)) return "expected 0 or 1, got '" + v + "'";
            usb.device.setHostConnected(on);
            return {};
        });
    r.addReadOnly("usb.role", [&usb] { return Count(static_cast<uint64_t>(usb.role())); });
    r.addReadOnly("usb.device_enabled",
                  [&usb] { return std::string(usb.device.enabled() ? "1" : "0"); });
    r.addReadOnly("usb.device_callback",
                  [&usb] { return std::string(usb.device.callback ? "1" : "0"); });
    r.addReadOnly("usb.host_callback",
                  [&usb] { return std::string(usb.host.callback ? "1" : "0"); });
    r.addReadOnly("usb.device_sent", [&usb] { return Count(usb.device.sent); });
    r.addReadOnly("usb.device_received", [&usb] { return Count(usb.device.received); });
    r.addReadOnly("usb.host_sent", [&usb] { return Count(usb.host.sent); });
    r.addReadOnly("usb.host_received", [&usb] { return Count(usb.host.received); });
    r.addReadOnly("usb.dropped", [&usb] { return Count(usb.device.dropped + usb.host.dropped); });
    r.add(
        "usb.cable", [&usb] { return usb.cable; },
        [&usb](const std::string &v) -> std::string {
            if (usb.cableStarted) return "the cable is taken at start only (--set usb.cable=...)";
            // Searching back from position 0 is a prefix test, and the size check asks for a path:
            // "host:" has 5 characters and is refused, "host:a" has 6 and passes.
            bool ok = v == "none" || (v.rfind("host:", 0) == 0 && v.size() > 5) ||
                      (v.rfind("device:", 0) == 0 && v.size() > 7);
            if (!ok) return "expected none, host:PATH or device:PATH, got '" + v + "'";
            usb.cable = v;
            return {};
        });
    r.addReadOnly("usb.cable_peer", [&usb] { return usb.cablePeer; });
    AddFaultFlag(r, kFaultUsbDeviceOpen, &usb.device.failOpen);
    AddFaultFlag(r, kFaultUsbHostOpen, &usb.host.failOpen);
    AddFaultFlag(r, kFaultUsbDeviceSend, &usb.device.failSend);
    AddFaultFlag(r, kFaultUsbHostSend, &usb.host.failSend);
    // Both drivers hold references into usb, as do the lambdas above, so it must outlive the
    // driver table and the registry.
    drivers.add("\\\\?\\USB", std::make_shared<UsbDeviceDriver>(usb));
    drivers.add("\\\\?\\USBHOST", std::make_shared<UsbHostDriver>(usb.host));
}

} // namespace sim
