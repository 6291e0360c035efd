// The device's two USB ports behind "\\?\USB" (device port: a host such as a PC or another
// unit plugs in here) and "\\?\USBHOST" (host port: a mouse, the reference dongle or another
// unit). Each port holds what is plugged into it, the receive callback the program
// installed, and the transfers that arrived and wait to be handed to that callback. The
// callbacks run only while the program waits in GetPenEvent, as the device's driver calls
// them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/fault.h"

namespace sim {

class Input;
class Registry;
class DriverTable;

// The program's receive callback: a NUL-terminated buffer of the bytes received.
using UsbReceiveFn = void (*)(char *buffer);

// What a device on the host port reports (the first 12 bytes of the information buffer).
struct UsbDevInfo {
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint32_t interface = 0;
    uint16_t inReportLen = 0;
    uint16_t outReportLen = 0;
};

// The far end of a port's cable that carries data: another unit or a PC tool. It takes
// the bytes the port sends (at the port's virtual time now); false: the transfer failed.
class UsbLink {
  public:
    virtual ~UsbLink() = default;
    [[nodiscard]] virtual bool carry(const std::vector<uint8_t> &bytes) = 0;
    // The host port this link is plugged into was opened: its controller enumerates the
    // device at the far end.
    virtual void portOpened() {}
};

// One transfer on its way to the program: it may be handed over from this uptime on.
struct UsbTransfer {
    uint64_t arrivalUs = 0;
    std::vector<uint8_t> bytes;
};

constexpr size_t kUsbMaxTransfer = 4096; // larger sends fail; larger arrivals are refused
constexpr uint16_t kUsbDongleVendor = 0x3F0;

// Common to both ports: the callback and the transfers waiting for it.
struct UsbPortBase {
    UsbReceiveFn callback = nullptr;
    std::deque<UsbTransfer> inbox;
    bool failOpen = false; // fault: CreateFile of the port fails
    bool failSend = false; // fault: every send of the port fails
    uint64_t sent = 0;     // transfers sent since start
    uint64_t received = 0; // transfers handed to the callback
    uint64_t dropped = 0;  // transfers that found no callback (or a disabled port)
    int openHandles = 0;
};

// "\\?\USB": this unit as a USB device.
class UsbDevicePort : public UsbPortBase {
  public:
    explicit UsbDevicePort(Input &input) : input_(input) {}

    // A host on the cable (a PC) that enumerates the device at once: changes post the cable
    // event of type 0x100, dwData 45 when it connects, 36 when it goes.
    void setHostConnected(bool on);
    [[nodiscard]] bool hostConnected() const { return hostConnected_; }
    [[nodiscard]] bool enumerated() const { return enumerated_; }
    // The host's data path; with none the host sees the port but takes no data.
    void plugHost(UsbLink *link) {
        link_ = link;
        setHostConnected(true);
    }
    void unplugHost() {
        link_ = nullptr;
        setHostConnected(false);
    }
    // A cable to another unit, plugged before power-on: the port sees the host (code 0x104)
    // but is enumerated only when that unit opens its host port (enumerate: event 45).
    void plugCable(UsbLink *link) {
        link_ = link;
        hostConnected_ = true;
        enumerated_ = false;
    }
    void enumerate();
    // Data from the host, handed to the callback from arrivalUs on.
    void deliver(UsbTransfer t) { inbox.push_back(std::move(t)); }

    // The driver's side.
    void opened(uint32_t flags); // a device-mode open lets the host enumerate it
    void closed();
    bool enable(UsbReceiveFn fn);             // control code 4
    void disable();                           // control code 5
    bool send(const uint8_t *data, size_t n); // control code 0x102
    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] UsbLink *link() const { return link_; }

  private:
    Input &input_;
    bool hostConnected_ = false;
    bool enumerated_ = false; // the host has enumerated the device: transfers can run
    bool enabled_ = false;
    UsbLink *link_ = nullptr;
};

// "\\?\USBHOST": what is plugged into the host port.
class UsbHostPort : public UsbPortBase {
  public:
    // The attachment as the key usb.host_device spells it: none, dongle, mouse,
    // VID:PID[:INTERFACE:IN:OUT]. Empty on success, else what is wrong.
    [[nodiscard]] std::string setAttachment(const std::string &text);
    [[nodiscard]] std::string attachmentText() const { return attachment_; }
    // Another unit on the cable: it takes the place of the attachment while it is plugged.
    void plugUnit(const UsbDevInfo &info, UsbLink *link);
    void unplugUnit();
    void deliver(UsbTransfer t) { inbox.push_back(std::move(t)); }

    [[nodiscard]] bool attached() const { return unitLink_ || plugged_; }
    [[nodiscard]] UsbDevInfo info() const { return unitLink_ ? unitInfo_ : pluggedInfo_; }
    bool send(const uint8_t *data, size_t n); // control code 0x102
    void opened();

  private:
    std::string attachment_ = "none";
    bool plugged_ = false;
    UsbDevInfo pluggedInfo_;
    UsbLink *unitLink_ = nullptr;
    UsbDevInfo unitInfo_;
};

struct UsbPorts {
    explicit UsbPorts(Input &input) : device(input) {}
    UsbDevicePort device;
    UsbHostPort host;
    bool inCallback = false; // a callback is running: no nested hand-over
    // Told at each code 0x104: the program looks for a host (the PC link paces time then).
    std::function<void()> onRoleQuery;
    // The unit-to-unit cable: none, host:PATH or device:PATH, taken at start.
    std::string cable = "none";
    bool cableStarted = false;      // set once dgsim has joined the cable: no changes then
    std::string cablePeer = "none"; // none, connected, gone

    // Code 0x104 of "\\?\USB": 1 a host is on the device port, 2 a device is on the host
    // port, 0 neither.
    [[nodiscard]] int16_t role() const;
    // Hands the transfers due by nowUs to their callbacks (GetPenEvent).
    void handOver(uint64_t nowUs);
};

// What this unit reports to a host that enumerates its device port.
UsbDevInfo UnitDevInfo();

// usb.host_device, usb.host_connected, the counters and faults, and both drivers.
void RegisterUsbKeys(Registry &r, DriverTable &drivers, UsbPorts &usb);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultUsbDeviceOpen{"fault.usb_device_open", "opening \\\\?\\USB fails",
                                           "the USB device port"};
inline constexpr Fault kFaultUsbHostOpen{"fault.usb_host_open", "opening \\\\?\\USBHOST fails",
                                         "the USB host port"};
inline constexpr Fault kFaultUsbDeviceSend{.key = "fault.usb_device_send",
                                           .doc = "every send of the device port fails",
                                           .where = "the USB device port",
                                           .more = "a send is the port's control code 0x102"};
inline constexpr Fault kFaultUsbHostSend{.key = "fault.usb_host_send",
                                         .doc = "every send of the host port fails",
                                         .where = "the USB host port",
                                         .more = "a send is the port's control code 0x102"};

} // namespace sim
